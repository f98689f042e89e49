/*
 * Each frame advances the six spin angles, then for each of up to four objects builds a transform,
 * applies it to the vertices and projects them around the screen centre. The transform is scale,
 * then translation to the cube's quadrant at the fly-in depth, with the rotation prepended, so
 * each vertex is turned, then sized, then moved. TransformAll resets the transform to the
 * identity, so every frame starts fresh. The trig tables must be built before Animate runs.
 */
#include "engine3d/CubeScene.h"

#include <algorithm>
#include <cstddef>

#include "engine3d/Renderer.h"
#include "engine3d/TrigTables.h"

namespace engine3d {
namespace {

struct Placement {
    float scale;
    float x;
    float y;
    std::size_t firstAngle;  // index of the x angle among the six spin angles
};

// Quadrants with y downwards on screen: right-below, right-above, left-above, left-below.
constexpr std::array<Placement, 4> placements = {{
    {1.0f, 40.0f, 40.0f, 0},
    {2.0f, 40.0f, -40.0f, 3},
    {3.0f, -40.0f, -40.0f, 0},
    {4.0f, -40.0f, 40.0f, 3},
}};

// The z of every cube sits 50 units behind the fly-in depth.
constexpr std::int64_t depthOffset = 50;
// Equals viewerZ, so a point at z 0 keeps its size: x 40 projects to 256 x 40 / (256 - 0) = 40
// pixels from the centre.
constexpr float projectionDistance = 256.0f;

// Summed in 64 bits so no rate can overflow, and reduced twice so a negative sum wraps upwards:
// 358 + 3 gives 1, and 1 - 3 gives -2, then 358.
std::int32_t AdvanceAngle(std::int32_t angle, std::int32_t rate) {
    const std::int64_t sum = static_cast<std::int64_t>(angle) + static_cast<std::int64_t>(rate);
    return static_cast<std::int32_t>(((sum % tableDegrees) + tableDegrees) % tableDegrees);
}

}  // namespace

void CubeScene::Animate(Scene3D& scene, const DemoSettings& settings) {
    for (std::size_t i = 0; i < spinAngles.size(); ++i) {
        spinAngles[i] = AdvanceAngle(spinAngles[i], settings.spinRates[i]);
    }
    // In 64 bits so subtracting the offset cannot overflow; the default depth -2000 gives z -2050.
    const float z = static_cast<float>(static_cast<std::int64_t>(settings.cubeDepth) - depthOffset);
    const std::span<Object3D> objects = scene.Objects();
    const std::size_t count = std::min(objects.size(), placements.size());
    for (std::size_t i = 0; i < count; ++i) {
        Object3D& object = objects[i];
        const Placement& placement = placements[i];
        Scale(object.transform, placement.scale);
        Translate(object.transform, placement.x, placement.y, z);
        // firstAngle 0 or 3 picks the cube's x, y, z triple from the six angles.
        Rotate(object.transform, spinAngles[placement.firstAngle], spinAngles[placement.firstAngle + 1],
               spinAngles[placement.firstAngle + 2]);
        TransformAll(object);
        ProjectAll(object, projectionDistance, settings.screenWidth / 2, settings.screenHeight / 2);
    }
}

}  // namespace engine3d
