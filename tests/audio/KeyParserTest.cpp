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
    std::uint32_t at;
    std::string bytes;
};

// Feeds each burst at its time, then looks again (Idle) at `idleAt`; the first action other than
// None, as the playing loop would act on it.
KeyAction FirstAction(const std::vector<Burst>& bursts, std::uint32_t idleAt) {
    // A fresh parser for each call, so an Esc left pending by one case cannot carry into the next.
    play::KeyParser parser;
    for (const Burst& burst : bursts) {
        for (const char byte : burst.bytes) {
            // The char is cast to std::uint8_t so that bytes at 0x80 and above, such as the UTF-8
            // ones in the last case, reach Feed as 128 to 255.
            const KeyAction action = parser.Feed(static_cast<std::uint8_t>(byte), burst.at);
            if (action != KeyAction::None) {
                return action;
            }
        }
        // After each burst the parser is looked at again at that burst's own time, as the playing
        // loop does after a read. A lone Esc fed at 0 and looked at at 0 has waited nothing yet,
        // so it gives None.
        const KeyAction idle = parser.Idle(burst.at);
        if (idle != KeyAction::None) {
            return idle;
        }
    }
    // The last look decides a pending Esc. With a lone Esc at 0, idleAt = escapeWaitMilliseconds -
    // 1 gives None and idleAt = escapeWaitMilliseconds gives Stop.
    return parser.Idle(idleAt);
}

// Every case starts a new parser. Cases whose idleAt is `later` check that a finished or ignored
// sequence leaves nothing pending that a late look would turn into Stop.
TEST(KeyParser, StopsOnQOrALoneEscAndIgnoresEveryOtherKeyAndSequence) {
    constexpr std::uint32_t later = 1000;  // long after the last byte: a pending Esc stood alone
    struct Case { const char* name; std::vector<Burst> bursts; std::uint32_t idleAt; KeyAction expected; };
    const Case cases[] = {
        {"q", {{0, "q"}}, 0, KeyAction::Stop},
        {"Q (caps lock)", {{0, "Q"}}, 0, KeyAction::Stop},
        {"keys before q", {{0, "ab 1"}, {200, "q"}}, 200, KeyAction::Stop},
        {"Ctrl-C as a byte", {{0, "\x03"}}, 0, KeyAction::Interrupt},
        {"lone Esc, looked at again at once", {{0, "\x1b"}}, 0, KeyAction::None},
        {"lone Esc, just before the wait is over", {{0, "\x1b"}}, play::escapeWaitMilliseconds - 1, KeyAction::None},
        {"lone Esc, once the wait is over", {{0, "\x1b"}}, play::escapeWaitMilliseconds, KeyAction::Stop},
        {"lone Esc, then q much later", {{0, "\x1b"}, {later, "q"}}, later, KeyAction::Stop},
        {"Esc twice", {{0, "\x1b\x1b"}}, 0, KeyAction::Stop},
        {"arrow up", {{0, "\x1b[A"}}, later, KeyAction::None},
        {"arrows in all four directions", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}}, later, KeyAction::None},
        {"arrow in application mode", {{0, "\x1bOA"}}, later, KeyAction::None},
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
        {"ordinary keys and UTF-8", {{0, "x \t\r\n\xc3\xa9"}}, later, KeyAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case's name on any failure, since all cases share one EXPECT.
        EXPECT_EQ(FirstAction(c.bursts, c.idleAt), c.expected);
    }
}

TEST(KeyParser, TheWaitForAnEscWorksAcrossTheClocksWrap) {
    play::KeyParser parser;
    // 0xFFFFFFF0 is 16 below the 32-bit wrap, so nearWrap + 20u wraps to 4. The wait has to be
    // measured as an unsigned difference of the two times, here 20 ms, and not by comparing the
    // raw values.
    const std::uint32_t nearWrap = 0xFFFFFFF0u;
    EXPECT_EQ(parser.Feed(0x1b, nearWrap), KeyAction::None);
    EXPECT_EQ(parser.Idle(nearWrap + 20u), KeyAction::None);  // 20 ms later, past the wrap
    // The look at 20 ms gave None, so the wait is longer than 20 ms and this time also lies past
    // the wrap. Stop is expected exactly at the wait, as at the boundary in the table.
    EXPECT_EQ(parser.Idle(nearWrap + play::escapeWaitMilliseconds), KeyAction::Stop);
}

}  // namespace
