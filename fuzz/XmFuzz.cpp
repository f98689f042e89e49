// fuzz/XmFuzz.cpp: libFuzzer target: loads any bytes as a module and plays each module that loads
// for three seconds through the replay (effects, envelopes) and the mixer, block by block,
// wrapping around the ring once.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = audio::PrepareOutput(fuzzMixRate);
    player::InstallMemoryStream(std::span<const std::uint8_t>(data, size));
    std::string reason;
    player::ModulePtr module = player::LoadModule("fuzz.xm", nullptr, &reason);
    if (module && prepared && audio::BeginPlayback(*module)) {
        for (int block = 0; block < renderBlocks; ++block) {
            audio::FillBlock();
        }
    }
    // Ends playback through the hooks the block filler installed, then releases the module.
    (void)player::FreeModule(module);
    return 0;
}
