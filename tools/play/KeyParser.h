// tools/play/KeyParser.h: the bytes a terminal sends for key presses, read one at a time, turned
// into what live playback does: stop on q or a lone Esc, end as interrupted on Ctrl-C, pause on
// space, seek on the Left and Right arrows, go to the next file on n, and nothing for every other
// key, also those sent as escape sequences (function keys, other arrows, Alt+key).
#pragma once
#include <cstdint>

namespace play {

enum class KeyAction {
    None,       // an ordinary key, part of a sequence, or a byte still being looked at
    Stop,       // q, Q, or Esc with nothing after it
    Interrupt,  // Ctrl-C read as a byte (a terminal that does not turn it into SIGINT)
    Pause,        // space: pause, or resume when paused
    SeekBack,     // Left arrow: one order position back
    SeekForward,  // Right arrow: one order position forward
    Next,         // n, N: the next file
};

// A lone Esc is told from the start of a sequence by the time until the next byte: the bytes of one
// sequence come from the terminal together, while a person presses keys tens of milliseconds apart.
constexpr std::uint32_t escapeWaitMilliseconds = 50;

class KeyParser {
public:
    // One byte from the terminal, read at `milliseconds` (any clock that only moves forward;
    // wrapping at 2^32 is fine).
    [[nodiscard]] KeyAction Feed(std::uint8_t byte, std::uint32_t milliseconds);
    // No byte is waiting at `milliseconds`: an Esc alone for escapeWaitMilliseconds or longer stops,
    // and a sequence cut short for as long is dropped.
    [[nodiscard]] KeyAction Idle(std::uint32_t milliseconds);

private:
    // The byte in the state reached so far, without looking at the time.
    [[nodiscard]] KeyAction Read(std::uint8_t byte, std::uint32_t milliseconds);

    enum class State {
        Ground,           // between keys
        Escape,           // after Esc
        ControlSequence,  // after Esc [: parameters until a final byte 0x40..0x7E
        SingleShift,      // after Esc O: one more byte (F1..F4 and the keypad on many terminals)
    };

    State state = State::Ground;
    bool parameters = false;     // the control sequence under way has parameters (Ctrl+Right: Esc [ 1 ; 5 C)
    std::uint32_t escapeAt = 0;  // when the Esc that began the current sequence was read
};

}  // namespace play
