/*
 * Builds the text lines quillon-play prints about a module from the C player's query functions.
 * ModuleDescription makes the -v block: title, length, one line of counts and settings, an
 * optional note on surplus channels, then one line per instrument from InstrumentLine. StatusLine
 * formats one live status line from a StatusFields value filled in by the caller.
 * MinutesAndSeconds is shared by both for lengths.
 */
#include "tools/play/ModuleInfo.h"

#include <algorithm>
#include <cstdio>

namespace play {
namespace {

// A null name becomes an empty pair of quotes, so the output never holds a null pointer.
[[nodiscard]] std::string Quoted(const char* text) { return std::string("\"") + (text != nullptr ? text : "") + "\""; }

[[nodiscard]] std::string InstrumentLine(const quillon_player* player, const std::string& name, int instrument) {
    const int samples = quillon_player_instrument_samples(player, instrument);
    char number[64];
    // Instruments are shown counting from 1, padded to three places, while the player is asked
    // with the 0-based index.
    std::snprintf(number, sizeof number, "instrument %3d ", instrument + 1);
    std::string line = "quillon-play: " + name + ": " + number + Quoted(quillon_player_instrument_name(player, instrument));
    line += ", " + std::to_string(samples) + (samples == 1 ? " sample" : " samples");
    for (int sample = 0; sample < samples; ++sample) {
        // The first sample name follows a colon and the rest follow commas, e.g. `, 2 samples:
        // "a", "b"`.
        line += (sample == 0 ? ": " : ", ") + Quoted(quillon_player_sample_name(player, instrument, sample));
    }
    return line + "\n";
}

}  // namespace

std::string MinutesAndSeconds(std::int64_t frames, std::int32_t rate) {
    if (frames < 0 || rate <= 0) {
        return "?:??";
    }
    // Seconds are rounded down: 4410000 frames at 44100 Hz is 100 s, shown as "1:40".
    const std::int64_t seconds = frames / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string ModuleDescription(quillon_player* player, const std::string& name, const char* rulesName,
                              std::int32_t rate) {
    const std::string prefix = "quillon-play: " + name + ": ";
    const std::int64_t length = quillon_player_length(player);
    int speed = 0;
    int bpm = 0;
    (void)quillon_player_tempo(player, &speed, &bpm);
    std::string text = prefix + "title " + Quoted(quillon_player_title(player)) + "\n";
    // A negative length from the player stands for a song without a known end, so it gets words
    // instead of a time.
    text += prefix + "length " +
            (length >= 0 ? MinutesAndSeconds(length, rate) : std::string("unknown (the song does not come round)")) +
            "\n";
    char counts[256];
    std::snprintf(counts, sizeof counts,
                  "%d channels, %d patterns, %d order positions, %d instruments, %d samples, speed %d, %d BPM, "
                  "%s frequency table, %s rules, %d Hz\n",
                  quillon_player_channels(player), quillon_player_patterns(player), quillon_player_orders(player),
                  quillon_player_instruments(player), quillon_player_samples(player), speed, bpm,
                  quillon_player_linear_frequencies(player) == 1 ? "linear" : "Amiga", rulesName, static_cast<int>(rate));
    text += prefix + counts;
    constexpr int playedChannels = 32;
    // The note appears only when the module has more than 32 channels.
    if (quillon_player_channels(player) > playedChannels) {
        text += prefix + "channels above " + std::to_string(playedChannels) + " are not played\n";
    }
    for (int instrument = 0; instrument < quillon_player_instruments(player); ++instrument) {
        text += InstrumentLine(player, name, instrument);
    }
    return text;
}

std::string StatusLine(const StatusFields& status) {
    // Tenths of a second, rounded down, so that the time never shows 60 seconds.
    const std::int64_t tenths = status.rate > 0 ? std::max<std::int64_t>(0, status.songFrame) * 10 / status.rate : 0;
    char text[160];
    // For 2690100 frames at 44100 Hz, tenths is 610, so the minutes are 610 / 600 = 1, the seconds
    // 61 % 60 = 1 and the tenth 0: "1:01.0".
    std::snprintf(text, sizeof text, "order %3d/%d, pattern %3d, row %3d, %lld:%02lld.%lld / %s", status.order,
                  status.orders, status.pattern, status.row, static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10),
                  MinutesAndSeconds(status.length, status.rate).c_str());
    std::string line = "quillon-play: ";
    if (!status.title.empty()) {
        line += status.title + " | ";
    }
    line += text;
    if (status.paused) {
        line += " (paused)";
    }
    return line;
}

}  // namespace play
