// fuzz/XmFuzz.cpp: libFuzzer target: loads any bytes as a module through the player library's C
// interface, by both rule sets of the replay in turn (FastTracker 2's and the design's), and plays
// each player that loads through the effects, envelopes and the mixer in blocks of 20 ms: each for
// 0.6 s or about `mostTicks` ticks, whichever ends first, with a seek to the last order
// position half way; then asks it for its position, counts and names. A header tempo far above 255
// BPM is played as the replay defines it (65535 BPM: a tick every frame), so the tick bound keeps
// every input quick under the sanitizers while two hundred ticks still reach every command's row
// and later ticks many times over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quillon/player.h"

namespace {

constexpr int fuzzMixRate = 44100;
constexpr std::size_t blockFrames = 884;
constexpr std::size_t mostFrames = fuzzMixRate * 6 / 10;
constexpr std::int64_t mostTicks = 200;

void Play(quillon_player* player) {
    std::vector<std::int16_t> block(2 * blockFrames);
    std::int64_t ticks = 0;
    std::size_t frames = 0;
    bool sought = false;
    while (frames < mostFrames && ticks < mostTicks) {
        const std::size_t got = quillon_player_render(player, block.data(), blockFrames);
        if (got == 0) {
            break;
        }
        frames += got;
        int bpm = 125;
        (void)quillon_player_tempo(player, nullptr, &bpm);
        // Frames per tick at this tempo, at least 1 (see player::SetTempo).
        ticks += static_cast<std::int64_t>(got) / std::max<std::int64_t>(fuzzMixRate * 5 / 2 / std::max(bpm, 1), 1);
        if (!sought && ticks >= mostTicks / 2) {
            sought = quillon_player_seek(player, quillon_player_orders(player) - 1) == 0;
        }
    }
    int order = 0;
    int row = 0;
    (void)quillon_player_position(player, &order, &row);
    for (int i = 0; i < quillon_player_instruments(player); ++i) {
        (void)quillon_player_instrument_name(player, i);
        for (int s = 0; s < quillon_player_instrument_samples(player, i); ++s) {
            (void)quillon_player_sample_name(player, i, s);
        }
    }
    (void)quillon_player_title(player);
    (void)quillon_player_samples(player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const int rules : {QUILLON_RULES_DESIGN, QUILLON_RULES_FT2}) {
        char error[128];
        quillon_player* player = quillon_player_load(data, size, fuzzMixRate, rules, error, sizeof error);
        if (player != nullptr) {
            Play(player);
            quillon_player_free(player);
        }
    }
    return 0;
}
