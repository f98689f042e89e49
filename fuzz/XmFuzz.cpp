// fuzz/XmFuzz.cpp: libFuzzer target: loads any bytes as a module and plays each module that loads
// for three seconds through the replay (effects, envelopes) and the mixer, block by block,
// wrapping around the ring once. A header tempo far above 255 BPM is played as the replay defines
// it (65535 BPM: a tick every frame, 44,100 a second), which under the sanitizers takes several
// seconds for three seconds of sound; so rendering also ends after the block in which about
// `mostTicks` ticks have passed (three seconds at up to about 800 BPM).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "audio/BlockFiller.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"

namespace {

constexpr std::int32_t fuzzMixRate = 44100;
constexpr int renderBlocks = 3000 / audio::blockMilliseconds;
constexpr std::int64_t mostTicks = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = audio::PrepareOutput(fuzzMixRate);
    player::InstallMemoryStream(std::span<const std::uint8_t>(data, size));
    std::string reason;
    player::ModulePtr module = player::LoadModule("fuzz.xm", nullptr, &reason);
    if (module && prepared && audio::BeginPlayback(*module)) {
        const std::int64_t blockFrames = audio::OutputGeometry().blockFrames;
        std::int64_t ticks = 0;
        for (int block = 0; block < renderBlocks && ticks < mostTicks; ++block) {
            audio::FillBlock();
            ticks += blockFrames / std::max<std::int64_t>(module->samplesPerTick, 1);
        }
    }
    // Ends playback through the hooks the block filler installed, then releases the module.
    (void)player::FreeModule(module);
    return 0;
}
