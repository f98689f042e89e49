#include "tools/play/KeyParser.h"

namespace play {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t controlC = 0x03;

[[nodiscard]] bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// An arrow's final byte after Esc [ or Esc O: D is Left, C is Right.
[[nodiscard]] KeyAction Arrow(std::uint8_t byte) {
    return byte == 'D' ? KeyAction::SeekBack : byte == 'C' ? KeyAction::SeekForward : KeyAction::None;
}

[[nodiscard]] KeyAction GroundKey(std::uint8_t byte) {
    switch (byte) {
    case 'q':
    case 'Q':
        return KeyAction::Stop;
    case ' ':
        return KeyAction::Pause;
    case 'n':
    case 'N':
        return KeyAction::Next;
    default:
        return KeyAction::None;
    }
}

}  // namespace

KeyAction KeyParser::Feed(std::uint8_t byte, std::uint32_t milliseconds) {
    // What came before this byte may have ended long ago: a lone Esc stops, a cut sequence is
    // dropped, and this byte is read afresh. Of two actions, the interruption wins.
    const KeyAction before = Idle(milliseconds);
    const KeyAction now = Read(byte, milliseconds);
    if (before == KeyAction::Interrupt || now == KeyAction::Interrupt) {
        return KeyAction::Interrupt;
    }
    return before == KeyAction::Stop ? KeyAction::Stop : now;
}

KeyAction KeyParser::Read(std::uint8_t byte, std::uint32_t milliseconds) {
    if (byte == controlC) {
        state = State::Ground;
        return KeyAction::Interrupt;
    }
    switch (state) {
    case State::Ground:
        if (byte == escape) {
            state = State::Escape;
            escapeAt = milliseconds;
            return KeyAction::None;
        }
        return GroundKey(byte);
    case State::Escape:
        if (byte == escape) {
            // Esc pressed twice: the first stood alone.
            escapeAt = milliseconds;
            return KeyAction::Stop;
        }
        // Neither [ nor O: Alt with a key, sent as Esc and the key.
        state = byte == '[' ? State::ControlSequence : byte == 'O' ? State::SingleShift : State::Ground;
        parameters = false;
        return KeyAction::None;
    case State::ControlSequence:
        if (byte == escape) {
            // A new sequence begins before this one ended.
            state = State::Escape;
            escapeAt = milliseconds;
        } else if (IsFinalByte(byte)) {
            state = State::Ground;
            return parameters ? KeyAction::None : Arrow(byte);
        } else if (byte < 0x20 || byte > 0x7E) {
            state = State::Ground;
        } else {
            parameters = true;
        }
        return KeyAction::None;
    case State::SingleShift:
        state = State::Ground;
        return Arrow(byte);
    }
    return KeyAction::None;
}


KeyAction KeyParser::Idle(std::uint32_t milliseconds) {
    if (state == State::Ground || milliseconds - escapeAt < escapeWaitMilliseconds) {
        return KeyAction::None;
    }
    const bool loneEscape = state == State::Escape;
    state = State::Ground;
    return loneEscape ? KeyAction::Stop : KeyAction::None;
}

}  // namespace play
