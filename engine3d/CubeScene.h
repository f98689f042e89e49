// engine3d/CubeScene.h: the choreography of the four cubes: spin, size, quadrant and fly-in depth.
#pragma once
#include <array>
#include <cstdint>

#include "engine3d/DemoSettings.h"
#include "engine3d/Scene3D.h"

namespace engine3d {

class CubeScene {
public:
    // Advances the six spin angles by the settings' rates, then places, transforms and projects the first
    // four objects of the scene (fewer when the scene holds fewer). Needs BuildTrigTables. Window thread.
    void Animate(Scene3D& scene, const DemoSettings& settings);

    // Degrees, kept in 0..359: the first three turn the 1st and 3rd cubes about x, y, z, the last three
    // the 2nd and 4th.
    [[nodiscard]] const std::array<std::int32_t, 6>& SpinAngles() const { return spinAngles; }

private:
    std::array<std::int32_t, 6> spinAngles{};
};

}  // namespace engine3d
