// Tests of quillon-play's reading of the keys a terminal sends while it plays.
#include "tools/play/KeyParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using play::KeyAction;

// Bytes read together at one moment.
struct Burst {
    // Clock reading for the burst, on the same scale as escapeWaitMilliseconds; the cases use
    // values from 0 up to `later`.
    std::uint32_t at;
    std::string bytes;
};

// Feeds each burst at its time, then looks again (Idle) at `idleAt`; the first action other than
// None, as the playing loop would act on it.
KeyAction FirstAction(const std::vector<Burst>& bursts, std::uint32_t idleAt) {
    // A fresh parser for each call, so no pending Esc or unfinished sequence carries over from one
    // case to the next.
    play::KeyParser parser;
    for (const Burst& burst : bursts) {
        for (const char byte : burst.bytes) {
            // Every byte gets its burst's time, so all bytes of a burst count as arriving at the
            // same moment.
            const KeyAction action = parser.Feed(static_cast<std::uint8_t>(byte), burst.at);
            if (action != KeyAction::None) {
                return action;
            }
        }
        // Looking again at the same moment is what the playing loop does after a read; a lone Esc
        // still waits here, since no time has passed.
        const KeyAction idle = parser.Idle(burst.at);
        if (idle != KeyAction::None) {
            return idle;
        }
    }
    // Only this last look can end a wait begun in the last burst. With a lone Esc at 0, idleAt
    // escapeWaitMilliseconds - 1 gives None and escapeWaitMilliseconds gives Stop.
    return parser.Idle(idleAt);
}

TEST(KeyParser, StopsOnQOrALoneEscAndIgnoresKeysAndSequencesItHasNoUseFor) {
    constexpr std::uint32_t later = 1000;  // long after the last byte: a pending Esc stood alone
    struct Case { const char* name; std::vector<Burst> bursts; std::uint32_t idleAt; KeyAction expected; };
    // A second Esc at once settles the first as alone (Stop). Esc then q at once is Alt+q, and a q
    // that ends a sequence is its final byte. Yet after a sequence cut short, a q 300 later still
    // stops, and Ctrl-C interrupts even inside a sequence.
    const Case cases[] = {
        {"q", {{0, "q"}}, 0, KeyAction::Stop},
        {"Q (caps lock)", {{0, "Q"}}, 0, KeyAction::Stop},
        {"keys before q", {{0, "ab1"}, {200, "q"}}, 200, KeyAction::Stop},
        {"Ctrl-C as a byte", {{0, "\x03"}}, 0, KeyAction::Interrupt},
        {"lone Esc, looked at again at once", {{0, "\x1b"}}, 0, KeyAction::None},
        {"lone Esc, just before the wait is over", {{0, "\x1b"}}, play::escapeWaitMilliseconds - 1, KeyAction::None},
        {"lone Esc, once the wait is over", {{0, "\x1b"}}, play::escapeWaitMilliseconds, KeyAction::Stop},
        {"lone Esc, then q much later", {{0, "\x1b"}, {later, "q"}}, later, KeyAction::Stop},
        {"Esc twice", {{0, "\x1b\x1b"}}, 0, KeyAction::Stop},
        {"arrow up", {{0, "\x1b[A"}}, later, KeyAction::None},
        {"arrows up and down", {{0, "\x1b[A\x1b[B"}}, later, KeyAction::None},
        {"arrow up in application mode", {{0, "\x1bOA"}}, later, KeyAction::None},
        {"F1 (SS3)", {{0, "\x1bOP"}}, later, KeyAction::None},
        {"F5 (CSI with a parameter)", {{0, "\x1b[15~"}}, later, KeyAction::None},
        {"Shift+F12 (CSI with two parameters)", {{0, "\x1b[24;2~"}}, later, KeyAction::None},
        {"Ctrl+Right (CSI 1;5C)", {{0, "\x1b[1;5C"}}, later, KeyAction::None},
        {"Home, End, Page Down", {{0, "\x1b[H\x1b[F\x1b[6~"}}, later, KeyAction::None},
        {"Alt+q is not q", {{0, "\x1bq"}}, later, KeyAction::None},
        {"a sequence whose final byte is q", {{0, "\x1b[1q"}}, later, KeyAction::None},
        {"arrow split over two reads", {{0, "\x1b"}, {10, "[A"}}, later, KeyAction::None},
        {"arrow, then q", {{0, "\x1b[A"}, {300, "q"}}, 300, KeyAction::Stop},
        {"arrow, then a lone Esc", {{0, "\x1b[B"}, {300, "\x1b"}}, 300 + play::escapeWaitMilliseconds, KeyAction::Stop},
        {"a sequence cut short, then q later", {{0, "\x1b[1;"}, {300, "q"}}, 300, KeyAction::Stop},
        {"Ctrl-C inside a sequence", {{0, "\x1b[1\x03"}}, later, KeyAction::Interrupt},
        {"ordinary keys and UTF-8", {{0, "x\t\r\n\xc3\xa9"}}, later, KeyAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstAction(c.bursts, c.idleAt), c.expected);
    }
}

// Every action of the bytes read at one moment, in order, then what looking again later gives.
std::vector<KeyAction> AllActions(const std::string& bytes) {
    // Unlike FirstAction, this keeps every action, so both the order and the repeats of actions
    // are checked.
    play::KeyParser parser;
    std::vector<KeyAction> actions;
    for (const char byte : bytes) {
        // All bytes are fed at time 0, as one read.
        if (const KeyAction action = parser.Feed(static_cast<std::uint8_t>(byte), 0); action != KeyAction::None) {
            actions.push_back(action);
        }
    }
    // 1000 must be past the Esc wait, like `later` in the first test, so a trailing lone Esc turns
    // into Stop here and comes last.
    if (const KeyAction action = parser.Idle(1000); action != KeyAction::None) {
        actions.push_back(action);
    }
    return actions;
}

TEST(KeyParser, PausesOnSpaceSeeksOnLeftAndRightAndGoesToTheNextFileOnN) {
    using Actions = std::vector<KeyAction>;
    struct Case { const char* name; std::string bytes; Actions expected; };
    // Only arrows without modifiers seek, in both the CSI and the application-mode form.
    // Ctrl+Right and Shift+Left carry a parameter and give nothing, and Esc before n or space
    // makes an Alt key that is ignored.
    const Case cases[] = {
        {"space", " ", {KeyAction::Pause}},
        {"n and N", "nN", {KeyAction::Next, KeyAction::Next}},
        {"Left, Right", "\x1b[D\x1b[C", {KeyAction::SeekBack, KeyAction::SeekForward}},
        {"Left, Right in application mode", "\x1bOD\x1bOC", {KeyAction::SeekBack, KeyAction::SeekForward}},
        {"Ctrl+Right and Shift+Left are not arrows alone", "\x1b[1;5C\x1b[1;2D", {}},
        {"Alt+n and Alt+space", "\x1bn\x1b ", {}},
        {"several keys at once, in order", " \x1b[C\x1b[C \x1b[Dq",
         {KeyAction::Pause, KeyAction::SeekForward, KeyAction::SeekForward, KeyAction::Pause, KeyAction::SeekBack,
          KeyAction::Stop}},
        {"a key after an Esc that stood alone", "\x1b", {KeyAction::Stop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllActions(c.bytes), c.expected);
    }
}

TEST(KeyParser, TheWaitForAnEscWorksAcrossTheClocksWrap) {
    play::KeyParser parser;
    // 0xFFFFFFF0 is 16 short of the 32-bit wrap, so both later times below wrap round to small
    // values.
    const std::uint32_t nearWrap = 0xFFFFFFF0u;
    EXPECT_EQ(parser.Feed(0x1b, nearWrap), KeyAction::None);
    // nearWrap + 20u wraps to 4; the parser must count this as 20 elapsed, not as a time before
    // the Esc, and 20 is still short of the wait.
    EXPECT_EQ(parser.Idle(nearWrap + 20u), KeyAction::None);  // 20 ms later, past the wrap
    // Measured across the wrap in the same way, the full wait turns the Esc into a Stop.
    EXPECT_EQ(parser.Idle(nearWrap + play::escapeWaitMilliseconds), KeyAction::Stop);
}

}  // namespace
