// fuzz/XmFuzz.cpp: libFuzzer target: loads any bytes as a module and plays each module that loads
// by both rule sets of the replay in turn (the design's and FastTracker 2's), through the effects,
// envelopes and the mixer, block by block: each for 0.6 s or about `mostTicks` ticks, whichever
// ends first. A header tempo far above 255 BPM is played as the replay defines it
// (65535 BPM: a tick every frame), so the tick bound keeps every input quick under the sanitizers
// while two hundred ticks still reach every command's row and later ticks many times over.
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
constexpr int renderBlocks = 600 / audio::blockMilliseconds;
constexpr std::int64_t mostTicks = 200;

void Play(player::Module& module, player::RuleSet rules) {
    module.rules = rules;
    if (!audio::BeginPlayback(module)) {
        return;
    }
    const std::int64_t blockFrames = audio::OutputGeometry().blockFrames;
    std::int64_t ticks = 0;
    for (int block = 0; block < renderBlocks && ticks < mostTicks; ++block) {
        audio::FillBlock();
        ticks += blockFrames / std::max<std::int64_t>(module.samplesPerTick, 1);
    }
    audio::EndPlayback();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = audio::PrepareOutput(fuzzMixRate);
    player::InstallMemoryStream(std::span<const std::uint8_t>(data, size));
    std::string reason;
    player::ModulePtr module = player::LoadModule("fuzz.xm", nullptr, &reason);
    if (module && prepared) {
        Play(*module, player::RuleSet::Design);
        Play(*module, player::RuleSet::Ft2);
    }
    // Ends playback through the hooks the block filler installed, then releases the module.
    (void)player::FreeModule(module);
    return 0;
}
