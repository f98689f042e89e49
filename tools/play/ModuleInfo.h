// tools/play/ModuleInfo.h: what quillon-play tells about a module: the lines of -v and the status
// line of live playback, from a player of the C library.
#pragma once
#include <cstdint>
#include <string>

#include "quillon/player.h"

namespace play {


// "m:ss" for a number of frames at `rate` (seconds rounded down); "?:??" for a negative count.
[[nodiscard]] std::string MinutesAndSeconds(std::int64_t frames, std::int32_t rate);

// The -v lines for module `name`: title, length, counts, speed and tempo, frequency table and
// rules, then one line per instrument with its samples' names. Each line starts
// "quillon-play: " and ends with a newline.
[[nodiscard]] std::string ModuleDescription(quillon_player* player, const std::string& name, const char* rulesName,
                                            std::int32_t rate);

// The live status line, without "\r" or a newline: title, order, pattern, row, time of length.
struct StatusFields {
    std::string title;
    int order = 0;
    int orders = 0;
    int pattern = 0;
    int row = 0;
    std::int64_t songFrame = 0;
    std::int64_t length = -1;  // frames of one pass, -1 unknown
    std::int32_t rate = 44100;
    bool paused = false;
};
[[nodiscard]] std::string StatusLine(const StatusFields& status);

}  // namespace play
