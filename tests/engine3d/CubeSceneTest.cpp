/*
 * Checks the cube demo's per-frame animation: CubeScene::Animate advances six spin angles by the
 * DemoSettings rates, wrapped into 0..359, and places the first four objects of a Scene3D around
 * the screen centre before DrawScene renders them into a 640 x 480 layer. Scenes come either from
 * the embedded OBJ_DAT resource or from text built inside the test. Both are parsed by
 * test::ReadSceneFromText, which reports 0 in its result on success and -1 on failure. Every test
 * builds the trig tables before animating.
 */
#include "engine3d/CubeScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine3d/Renderer.h"
#include "engine3d/TrigTables.h"
#include "quillon_resources.h"
#include "tests/engine3d/TextResources.h"

namespace engine3d {
namespace {

// Looks up OBJ_DAT in the embedded resource table by name, skipping entries with a null name
// before the comparison because a std::string cannot be built from a null pointer. A missing entry
// records a failure and returns an empty scene.
Scene3D ShippedScene() {
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        if (entry.name != nullptr && std::string(entry.name) == "OBJ_DAT") {
            // Starts at -1 so the check below passes only if the reader wrote 0.
            int result = -1;
            Scene3D scene =
                test::ReadSceneFromText(std::string(reinterpret_cast<const char*>(entry.data), entry.size), result);
            EXPECT_EQ(result, 0);
            return scene;
        }
    }
    ADD_FAILURE() << "OBJ_DAT is not embedded";
    return {};
}

// A scene of `count` objects, each a single vertex at the model origin.
Scene3D OriginPoints(int count) {
    // Each object reads as one vertex at (0, 0, 0), zero polygons and a back-face flag of 1; for
    // count 2 the text is "2, 1, 0,0,0, 0, 1, 1, 0,0,0, 0, 1,".
    std::string text = std::to_string(count) + ",";
    for (int i = 0; i < count; ++i) {
        text += " 1, 0,0,0, 0, 1,";
    }
    int result = -1;
    Scene3D scene = test::ReadSceneFromText(text, result);
    EXPECT_EQ(result, 0);
    return scene;
}

TEST(CubeScene, AdvancesTheSpinAnglesByTheRatesAndKeepsThemBelow360) {
    BuildTrigTables();
    Scene3D scene = OriginPoints(4);
    DemoSettings settings;
    CubeScene cubes;
    cubes.Animate(scene, settings);
    // Starting from zero, one frame leaves each angle equal to its rate, so the default rates are
    // 1, 2, 3, 3, 2 and 1.
    EXPECT_EQ(cubes.SpinAngles(), (std::array<std::int32_t, 6>{1, 2, 3, 3, 2, 1}));
    // After 360 frames every angle has moved by 360 times its rate, a whole number of turns, so
    // all six are back at 0.
    for (int frame = 1; frame < 360; ++frame) {
        cubes.Animate(scene, settings);
    }
    EXPECT_EQ(cubes.SpinAngles(), (std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 0}));

    // Rates outside 0..359 must still leave angles in 0..359: 361 gives 1, 720 gives 0, -1 gives
    // 359, and the int32 extremes give 127 and 232, the values exact arithmetic yields.
    settings.spinRates = {359, 361, 720, -1, 2147483647, -2147483647 - 1};
    CubeScene odd;
    odd.Animate(scene, settings);
    EXPECT_EQ(odd.SpinAngles(), (std::array<std::int32_t, 6>{359, 1, 0, 359, 2147483647 % 360, 360 - 2147483648LL % 360}));
}

TEST(CubeScene, PlacesEachObjectInItsQuadrantAtTheFlyInDepth) {
    BuildTrigTables();
    DemoSettings settings;
    settings.cubeDepth = 0;
    // With cubeDepth 0 each centre sits at z -50, 306 units from a viewer at focal length 256, so
    // an offset of 40 projects to 256 x 40 / 306, about 33.46 pixels from the centre (320, 240).
    const double near = 256.0 * 40.0 / 306.0;
    struct Case { std::size_t object; double screenX; double screenY; };
    // Objects go round the quadrants in order: 0 at (+, +), 1 at (+, -), 2 at (-, -) and 3 at (-,
    // +) in screen offsets.
    const Case cases[] = {
        {0, 320 + near, 240 + near},
        {1, 320 + near, 240 - near},
        {2, 320 - near, 240 - near},
        {3, 320 - near, 240 + near},
    };
    // A fifth object shows that Animate moves only the first four.
    Scene3D scene = OriginPoints(5);
    CubeScene cubes;
    cubes.Animate(scene, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const Vertex3D& centre = scene.Objects()[c.object].Vertices()[0];
        EXPECT_EQ(centre.transformed.z, -50.0);
        EXPECT_NEAR(centre.screenX, c.screenX, 1e-4);
        EXPECT_NEAR(centre.screenY, c.screenY, 1e-4);
    }
    EXPECT_NEAR(scene.Objects()[0].Vertices()[0].screenX, 353.46, 0.01);
    const Vertex3D& fifth = scene.Objects()[4].Vertices()[0];
    EXPECT_EQ(fifth.screenX, 0.0) << "objects after the fourth are not positioned";
    EXPECT_EQ(fifth.screenY, 0.0);
}

TEST(CubeScene, ShowsThreeFacesOfTheUnrotatedFirstCube) {
    BuildTrigTables();
    Scene3D scene = ShippedScene();
    ASSERT_EQ(scene.objectCount, 4);
    DemoSettings settings;
    settings.cubeDepth = 0;
    // Every rate is a multiple of 360, so after one frame all six angles are 0 and the first cube
    // is only offset and projected, not rotated.
    settings.spinRates = {360, 720, 0, 360, 0, 1080};
    CubeScene cubes;
    cubes.Animate(scene, settings);
    const Object3D& first = scene.Objects()[0];
    std::set<int> drawn;
    // Polygons are numbered from 1 in the expected set; a face counts as shown when IsDrawable
    // accepts it for the 640 x 480 buffer and IsBackFace returns 0.
    for (std::size_t p = 0; p < first.Polygons().size(); ++p) {
        if (IsDrawable(first, first.Polygons()[p], 640, 480) && IsBackFace(first, first.Polygons()[p]) == 0) {
            drawn.insert(static_cast<int>(p) + 1);
        }
    }
    EXPECT_EQ(drawn, (std::set<int>{2, 3, 6}));
}

TEST(CubeScene, StaysInsideTheCentreOfTheLayerForAWholeTurn) {
    BuildTrigTables();
    Scene3D scene = ShippedScene();
    DemoSettings settings;
    settings.cubeDepth = 0;
    CubeScene cubes;
    std::vector<std::uint16_t> layer(640 * 480);
    int framesWithPixels = 0;
    // Samples every seventh frame, 0, 7, ..., 357, giving 52 samples over one turn; the layer is
    // cleared first because DrawScene writes only the pixels it covers.
    for (int frame = 0; frame < 360; frame += 7) {
        std::fill(layer.begin(), layer.end(), 0);
        for (int step = 0; step < 7; ++step) {
            cubes.Animate(scene, settings);
        }
        DrawScene(scene, layer.data(), 640, 480);
        bool any = false;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (layer[static_cast<std::size_t>(y * 640 + x)] != 0) {
                    any = true;
                    // Every pixel written in any sample must lie in columns 224..384 and rows
                    // 161..335 around the centre.
                    ASSERT_TRUE(x >= 224 && x <= 384 && y >= 161 && y <= 335) << x << ", " << y << " frame " << frame;
                }
            }
        }
        framesWithPixels += any ? 1 : 0;
    }
    // (360 + 6) / 7 rounds 360 / 7 up to 52, so every sample must have drawn something.
    EXPECT_EQ(framesWithPixels, (360 + 6) / 7);
}

TEST(CubeScene, AnimatesOnlyTheObjectsThatExist) {
    BuildTrigTables();
    DemoSettings settings;
    // Zero objects must be handled without touching any object; with one or three, object 0 moves
    // off screen x 0 to its quadrant.
    for (const int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        Scene3D scene = OriginPoints(count);
        CubeScene cubes;
        cubes.Animate(scene, settings);
        if (count > 0) {
            EXPECT_NE(scene.Objects()[0].Vertices()[0].screenX, 0.0);
        }
    }
    Scene3D failed;
    int result = 0;
    // The second object's vertex count of -5 makes the read fail, which leaves the scene with no
    // objects; animating and drawing it must leave every pixel 0.
    failed = test::ReadSceneFromText("2, 1, 0,0,0, 0, 1, -5,", result);
    ASSERT_EQ(result, -1);
    CubeScene cubes;
    cubes.Animate(failed, settings);
    std::vector<std::uint16_t> layer(64 * 64, 0);
    DrawScene(failed, layer.data(), 64, 64);
    EXPECT_EQ(std::count(layer.begin(), layer.end(), 0), 64 * 64);
}

}  // namespace
}  // namespace engine3d
