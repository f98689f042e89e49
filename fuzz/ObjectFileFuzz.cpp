// fuzz/ObjectFileFuzz.cpp: libFuzzer target: any bytes as the object definition file (resource
// "OBJ_DAT" of type "DAT"), read into a scene, animated by the cube scene at depth 0 for a few
// frames and drawn into a 640 x 480 buffer with canaries on both sides, checked after every frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine3d/CubeScene.h"
#include "engine3d/DemoSettings.h"
#include "engine3d/ObjectFile.h"
#include "engine3d/Renderer.h"
#include "engine3d/Scene3D.h"
#include "engine3d/TrigTables.h"
#include "platform/common/EmbeddedResources.h"

namespace {

constexpr int frameCount = 4;
constexpr int width = 640;
constexpr int height = 480;
// Pixels of canary before and after the buffer: more than one row, so a write one row out is seen.
constexpr std::size_t canaryPixels = 2 * width;
constexpr std::uint16_t canary = 0xA5C3;

void CheckCanaries(const std::vector<std::uint16_t>& pixels, int frame) {
    const std::size_t afterStart = canaryPixels + static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < canaryPixels; ++i) {
        if (pixels[i] != canary || pixels[afterStart + i] != canary) {
            std::fprintf(stderr, "object file fuzz: frame %d wrote outside the buffer (%s, pixel %zu)\n", frame,
                         pixels[i] != canary ? "before" : "after", i);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool tablesBuilt = (engine3d::BuildTrigTables(), true);
    (void)tablesBuilt;
    const platform::ResourceEntry entries[] = {{"OBJ_DAT", 0, "DAT", data, size}};
    const platform::common::EmbeddedResources resources(entries);

    engine3d::Scene3D scene;
    engine3d::ObjectFile reader;
    (void)reader.ReadScene(scene, resources, "OBJ_DAT", "DAT");

    engine3d::DemoSettings settings;
    settings.cubeDepth = 0;
    engine3d::CubeScene cubes;
    // Made once: the screen need not be cleared between inputs, only the canaries must stay.
    static std::vector<std::uint16_t> pixels(2 * canaryPixels + static_cast<std::size_t>(width) * height, canary);
    std::uint16_t* const screen = pixels.data() + canaryPixels;
    for (int frame = 0; frame < frameCount; ++frame) {
        cubes.Animate(scene, settings);
        engine3d::DrawScene(scene, screen, width, height);
        CheckCanaries(pixels, frame);
    }
    return 0;
}
