// Tests of the C interface of the player library (<quillon/player.h>), linked as its users link it:
// bad input refused with a reason, renders that do not depend on the call sizes or on other
// players (in one thread or two), loops, seeking, the song's length, its names and counts.
#include "quillon/player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XmWriter.h"

namespace {

using Frames = std::vector<std::int16_t>;

// Two channels, two patterns of 16 rows at speed 6 and 125 BPM: 32 x 6 x 882 frames at 44100.
constexpr std::int64_t squareSongFrames = 32 * 6 * 882;

// The base two-pattern song written out as XM bytes; at 44100 frames per second it lasts
// squareSongFrames, 32 x 6 x 882 = 169344 frames.
std::vector<std::uint8_t> SquareSong() { return testsupport::WriteXm(testsupport::TwoPatternSquareSong()); }

// A song with a title and named instruments and samples, three of them, the second empty.
std::vector<std::uint8_t> NamedSong() {
    testsupport::XmSong song = testsupport::TwoPatternSquareSong();
    song.name = "Named song";
    // The empty instrument and the pair go after the base song's instruments; the checks below
    // find them at indices 1 and 2, with three instruments and three samples in all.
    testsupport::XmInstrument empty;
    empty.name = "nothing here";
    testsupport::XmSample first;
    first.values = {1, 2, 3};
    first.name = "first";
    testsupport::XmSample second;
    second.values = {4, 5};
    second.name = "second";
    testsupport::XmInstrument pair;
    pair.name = "pair";
    pair.samples = {first, second};
    song.instruments.push_back(empty);
    song.instruments.push_back(pair);
    return testsupport::WriteXm(song);
}

// Lets std::unique_ptr hand the player back through quillon_player_free when it goes out of scope.
struct PlayerDeleter {
    void operator()(quillon_player* player) const { quillon_player_free(player); }
};
using PlayerPtr = std::unique_ptr<quillon_player, PlayerDeleter>;

PlayerPtr Load(const std::vector<std::uint8_t>& bytes, int rate = 44100, int rules = QUILLON_RULES_DESIGN) {
    // Zeroed so that a failure streamed below prints an empty string if the library wrote no
    // reason.
    char error[200] = {};
    PlayerPtr player(quillon_player_load(bytes.data(), bytes.size(), rate, rules, error, sizeof error));
    // EXPECT rather than ASSERT: a failed load is recorded with its reason, but the null pointer
    // is still returned to the caller.
    EXPECT_NE(player, nullptr) << error;
    return player;
}

// Renders in calls of `chunk` frames until the song ends or `most` frames are there.
Frames RenderAll(quillon_player* player, std::size_t chunk, std::size_t most = 10'000'000) {
    Frames frames;
    // Two int16 values per frame, left and right interleaved.
    std::vector<std::int16_t> buffer(2 * chunk);
    while (frames.size() / 2 < most) {
        // The last call is cut to what is left of `most`; with chunk 884 and most 30000, 33 calls
        // give 29172 frames and a 34th asks for 828.
        const std::size_t got = quillon_player_render(player, buffer.data(), std::min(chunk, most - frames.size() / 2));
        frames.insert(frames.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * got));
        // A return of 0 is the end of the song; the append just before adds nothing in that case.
        if (got == 0) {
            break;
        }
    }
    return frames;
}

TEST(PlayerApi, LoadRefusesWhatItCannotPlayAndSaysWhy) {
    const std::vector<std::uint8_t> song = SquareSong();
    const std::vector<std::uint8_t> text(300, 'x');
    struct Case {
        const char* name;
        const void* data;
        std::size_t size;
        int rate;
        int rules;
        const char* reason;
    };
    // Each case pairs its inputs with the exact reason text the library must write; only the cut
    // header uses the design rules.
    const Case cases[] = {
        {"no data", nullptr, 100, 44100, QUILLON_RULES_FT2, "no module data"},
        {"no bytes", song.data(), 0, 44100, QUILLON_RULES_FT2, "no module data"},
        {"not a module", text.data(), text.size(), 44100, QUILLON_RULES_FT2, "not an XM module"},
        {"cut in the header", song.data(), 70, 44100, QUILLON_RULES_DESIGN, "truncated header"},
        {"rate too low", song.data(), song.size(), 344, QUILLON_RULES_FT2,
         "rate 344 outside 345..384000 frames per second"},
        {"rate too high", song.data(), song.size(), 384001, QUILLON_RULES_FT2,
         "rate 384001 outside 345..384000 frames per second"},
        {"unknown rules", song.data(), song.size(), 44100, 2,
         "unknown rules 2 (QUILLON_RULES_FT2 or QUILLON_RULES_DESIGN)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char error[200];
        // Filling with '#' instead of zeros means the string comparison passes only if the library
        // wrote its own terminating zero.
        std::memset(error, '#', sizeof error);
        EXPECT_EQ(quillon_player_load(c.data, c.size, c.rate, c.rules, error, sizeof error), nullptr);
        EXPECT_STREQ(error, c.reason);
    }
    // The reason is cut to the buffer with its terminating zero, and never written without one.
    char small[5] = {'#', '#', '#', '#', '#'};
    EXPECT_EQ(quillon_player_load(text.data(), text.size(), 44100, QUILLON_RULES_FT2, small, sizeof small), nullptr);
    // Five bytes hold the first four characters of "not an XM module" and the zero.
    EXPECT_STREQ(small, "not ");
    char untouched = '#';
    // A size of 0 leaves the byte unwritten even though the pointer is valid.
    EXPECT_EQ(quillon_player_load(text.data(), text.size(), 44100, QUILLON_RULES_FT2, &untouched, 0), nullptr);
    EXPECT_EQ(untouched, '#');
    // A null buffer with a nonzero size still gives a refusal, with nowhere to write the reason.
    EXPECT_EQ(quillon_player_load(text.data(), text.size(), 44100, QUILLON_RULES_FT2, nullptr, 100), nullptr);
}

// Every cut of a real module either loads and plays or is refused with a reason; none crashes.
TEST(PlayerApi, EveryCutOfAModuleLoadsOrIsRefusedWithAReason) {
    const std::vector<std::uint8_t> song = NamedSong();
    std::vector<std::int16_t> buffer(2 * 2000);
    // Sizes 1, 8, 15 and so on, each below the full length, are tried under both rule sets at
    // 22050 frames per second.
    for (std::size_t size = 1; size < song.size(); size += 7) {
        for (const int rules : {QUILLON_RULES_FT2, QUILLON_RULES_DESIGN}) {
            char error[200] = {};
            PlayerPtr player(quillon_player_load(song.data(), size, 22050, rules, error, sizeof error));
            if (player) {
                // A cut that still loads must render all 2000 frames asked for.
                EXPECT_EQ(quillon_player_render(player.get(), buffer.data(), 2000), 2000u) << size;
            } else {
                // The buffer started zeroed, so any length above 0 shows a reason was written.
                EXPECT_GT(std::strlen(error), 0u) << size;
            }
        }
    }
}

TEST(PlayerApi, RendersTheSameFramesWhateverTheCallSizesAndEndsWithTheSong) {
    const std::vector<std::uint8_t> song = SquareSong();
    for (const int rules : {QUILLON_RULES_FT2, QUILLON_RULES_DESIGN}) {
        SCOPED_TRACE(rules);
        PlayerPtr whole = Load(song, 44100, rules);
        // The reference render, in chunks of 884 frames, against which every other chunk size is
        // compared.
        const Frames expected = RenderAll(whole.get(), 884);
        ASSERT_EQ(static_cast<std::int64_t>(expected.size() / 2), squareSongFrames);
        EXPECT_EQ(quillon_player_length(whole.get()), squareSongFrames);
        // Chunks of 1 and 7 frames split the render far more finely than the reference; 1'000'000
        // asks for the whole song in one call.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{1'000'000}}) {
            SCOPED_TRACE(chunk);
            PlayerPtr player = Load(song, 44100, rules);
            EXPECT_EQ(RenderAll(player.get(), chunk), expected);
            std::int16_t after[2] = {1, 1};
            // Once the song has ended, a further call still returns 0 frames.
            EXPECT_EQ(quillon_player_render(player.get(), after, 1), 0u);
        }
    }
}

TEST(PlayerApi, TwoPlayersInOneThreadEachRenderTheirOwnSong) {
    const std::vector<std::uint8_t> square = SquareSong();
    const std::vector<std::uint8_t> named = NamedSong();
    // Each song is first rendered alone, at its own rate and rules, to give the frames the
    // interleaved players must match.
    PlayerPtr soloFirst = Load(square, 44100, QUILLON_RULES_FT2);
    PlayerPtr soloSecond = Load(named, 22050, QUILLON_RULES_DESIGN);
    const Frames first = RenderAll(soloFirst.get(), 4096);
    const Frames second = RenderAll(soloSecond.get(), 4096);

    PlayerPtr a = Load(square, 44100, QUILLON_RULES_FT2);
    PlayerPtr b = Load(named, 22050, QUILLON_RULES_DESIGN);
    Frames gotA;
    Frames gotB;
    // One buffer serves both players; each result is copied out before the other player renders
    // into it.
    std::vector<std::int16_t> buffer(2 * 333);
    for (bool going = true; going;) {
        const std::size_t fromA = quillon_player_render(a.get(), buffer.data(), 333);
        gotA.insert(gotA.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * fromA));
        const std::size_t fromB = quillon_player_render(b.get(), buffer.data(), 333);
        gotB.insert(gotB.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * fromB));
        // Runs until both have ended; a player that ends first keeps returning 0 and adds nothing.
        going = fromA > 0 || fromB > 0;
    }
    EXPECT_EQ(gotA, first);
    EXPECT_EQ(gotB, second);
}

TEST(PlayerApi, TwoPlayersInTwoThreadsEachRenderTheirOwnSong) {
    const std::vector<std::uint8_t> square = SquareSong();
    const std::vector<std::uint8_t> named = NamedSong();
    PlayerPtr soloFirst = Load(square, 44100, QUILLON_RULES_DESIGN);
    PlayerPtr soloSecond = Load(named, 48000, QUILLON_RULES_FT2);
    const Frames first = RenderAll(soloFirst.get(), 4096);
    const Frames second = RenderAll(soloSecond.get(), 4096);

    Frames gotFirst;
    Frames gotSecond;
    std::latch ready(2);
    // Each thread loads, renders and frees its own player; the latch lets both render at once.
    const auto play = [&ready](const std::vector<std::uint8_t>& bytes, int rate, int rules, Frames& out) {
        // With no error buffer, a failed load shows only as an empty result in the comparison
        // below.
        PlayerPtr player(quillon_player_load(bytes.data(), bytes.size(), rate, rules, nullptr, 0));
        ready.arrive_and_wait();
        if (player) {
            out = RenderAll(player.get(), 500);
        }
    };
    // std::thread copies its arguments, so std::cref and std::ref pass the song and the output
    // vector by reference; a copied vector would lose the frames.
    std::thread one(play, std::cref(square), 44100, QUILLON_RULES_DESIGN, std::ref(gotFirst));
    std::thread two(play, std::cref(named), 48000, QUILLON_RULES_FT2, std::ref(gotSecond));
    one.join();
    two.join();
    EXPECT_EQ(gotFirst, first);
    EXPECT_EQ(gotSecond, second);
}

TEST(PlayerApi, LoopsPlayTheSongThatManyTimesOrForEver) {
    const std::vector<std::uint8_t> song = SquareSong();
    PlayerPtr twice = Load(song);
    // Two passes: exactly 2 x 169344 frames before the render returns 0.
    quillon_player_set_loops(twice.get(), 2);
    const Frames two = RenderAll(twice.get(), 884);
    ASSERT_EQ(static_cast<std::int64_t>(two.size() / 2), 2 * squareSongFrames);

    // Once to the end, then a second pass asked for: it goes on where it ended.
    PlayerPtr resumed = Load(song);
    Frames once = RenderAll(resumed.get(), 1000);
    ASSERT_EQ(static_cast<std::int64_t>(once.size() / 2), squareSongFrames);
    quillon_player_set_loops(resumed.get(), -3);  // changes nothing
    // The song has ended, so nothing comes until more passes are asked for.
    EXPECT_EQ(RenderAll(resumed.get(), 1000).size(), 0u);
    // Two passes with one already played leave exactly one more, so the joined frames equal the
    // twice-looped render.
    quillon_player_set_loops(resumed.get(), 2);
    const Frames more = RenderAll(resumed.get(), 1000);
    once.insert(once.end(), more.begin(), more.end());
    EXPECT_EQ(once, two);

    // For ever, until told otherwise: then the song ends where it is.
    PlayerPtr endless = Load(song);
    // 0 means endless; the render is capped at five passes' worth, 846720 frames, and gets all of
    // them.
    quillon_player_set_loops(endless.get(), 0);
    EXPECT_EQ(RenderAll(endless.get(), 4096, 5 * squareSongFrames).size() / 2,
              static_cast<std::size_t>(5 * squareSongFrames));
    quillon_player_set_loops(endless.get(), 3);
    EXPECT_EQ(RenderAll(endless.get(), 4096).size(), 0u);
}

TEST(PlayerApi, SeekGoesToRowZeroOfAnOrderPositionAndCountsThePassFromThere) {
    const std::vector<std::uint8_t> song = SquareSong();
    for (const int rules : {QUILLON_RULES_FT2, QUILLON_RULES_DESIGN}) {
        SCOPED_TRACE(rules);
        PlayerPtr player = Load(song, 44100, rules);
        int order = -1;
        int row = -1;
        // Position reports 0 on success; a fresh player sits at order 0, row 0.
        EXPECT_EQ(quillon_player_position(player.get(), &order, &row), 0);
        EXPECT_EQ(order, 0);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(quillon_player_orders(player.get()), 2);
        // With two orders, 2 and -1 are both out of range and refused with -1.
        EXPECT_EQ(quillon_player_seek(player.get(), 2), -1);
        EXPECT_EQ(quillon_player_seek(player.get(), -1), -1);
        // Five rows into the first pattern, then on to the second one.
        EXPECT_EQ(RenderAll(player.get(), 882, 5 * 6 * 882).size() / 2, 5u * 6u * 882u);
        EXPECT_EQ(quillon_player_position(player.get(), &order, &row), 0);
        EXPECT_EQ(order, 0);
        // After 5 x 6 x 882 = 26460 frames the reported row is 4.
        EXPECT_EQ(row, 4);
        EXPECT_EQ(quillon_player_seek(player.get(), 1), 0);
        // What was mixed before the seek plays first: less than one block of 884 frames.
        (void)RenderAll(player.get(), 884, 884 + 3 * 882);
        // The 884 frames take up what was mixed before the seek, so at most 884 + 3 x 882 = 3530
        // frames of order 1 have played, inside the 6 x 882 = 5292 of its row 0.
        EXPECT_EQ(quillon_player_position(player.get(), &order, &row), 0);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(row, 0);
        // The pass counts from the seek: the second pattern, then the first, then the end.
        const std::size_t rest = RenderAll(player.get(), 4096).size() / 2;
        // The rest is 32 rows less what played since the seek, under two rows by the count above:
        // more than 158760 frames and fewer than 169344.
        EXPECT_GT(rest, static_cast<std::size_t>(squareSongFrames - 2 * 6 * 882));
        EXPECT_LT(rest, static_cast<std::size_t>(squareSongFrames));
        EXPECT_EQ(quillon_player_order_start(player.get(), 0), 0);
        // Order 1 starts after 16 rows of 6 ticks of 882 frames, at frame 84672.
        EXPECT_EQ(quillon_player_order_start(player.get(), 1), 16 * 6 * 882);
        EXPECT_EQ(quillon_player_order_start(player.get(), 2), -1);
    }
}

// Working out the length runs the replay without mixing and leaves the player where it was.
TEST(PlayerApi, TheLengthLeavesThePlayerWhereItWas) {
    const std::vector<std::uint8_t> song = SquareSong();
    PlayerPtr straight = Load(song, 44100, QUILLON_RULES_FT2);
    const Frames expected = RenderAll(straight.get(), 884);
    PlayerPtr measured = Load(song, 44100, QUILLON_RULES_FT2);
    // Stops mid-song at 30000 frames, so the length is asked for with the replay part way through.
    Frames got = RenderAll(measured.get(), 1000, 30000);
    EXPECT_EQ(quillon_player_length(measured.get()), squareSongFrames);
    const Frames rest = RenderAll(measured.get(), 1000);
    got.insert(got.end(), rest.begin(), rest.end());
    // The joined frames matching the straight render show the length query moved nothing.
    EXPECT_EQ(got, expected);
}

TEST(PlayerApi, TellsTheTitleTheCountsTheNamesAndTheTempo) {
    PlayerPtr player = Load(NamedSong());
    EXPECT_STREQ(quillon_player_title(player.get()), "Named song");
    const std::string loops = quillon_player_mixer_loops(player.get());
    // The name of the mixer's loop set, which depends on the processor; any of these four is
    // accepted.
    EXPECT_TRUE(loops == "portable" || loops == "sse2" || loops == "avx2" || loops == "avx512") << loops;
    EXPECT_EQ(quillon_player_channels(player.get()), 2);
    EXPECT_EQ(quillon_player_patterns(player.get()), 2);
    EXPECT_EQ(quillon_player_linear_frequencies(player.get()), 1);
    EXPECT_EQ(quillon_player_order_pattern(player.get(), 1), 1);
    // An order index equal to the count is one past the end, so -1.
    EXPECT_EQ(quillon_player_order_pattern(player.get(), quillon_player_orders(player.get())), -1);
    EXPECT_EQ(quillon_player_instruments(player.get()), 3);
    EXPECT_EQ(quillon_player_samples(player.get()), 3);
    // Instrument 1 is the empty one with no samples; instrument 2 holds the pair.
    EXPECT_EQ(quillon_player_instrument_samples(player.get(), 1), 0);
    EXPECT_EQ(quillon_player_instrument_samples(player.get(), 2), 2);
    EXPECT_STREQ(quillon_player_instrument_name(player.get(), 1), "nothing here");
    EXPECT_STREQ(quillon_player_instrument_name(player.get(), 2), "pair");
    // Sample numbers count from 0 within their instrument.
    EXPECT_STREQ(quillon_player_sample_name(player.get(), 2, 0), "first");
    EXPECT_STREQ(quillon_player_sample_name(player.get(), 2, 1), "second");
    EXPECT_EQ(quillon_player_instrument_name(player.get(), 3), nullptr);
    EXPECT_EQ(quillon_player_instrument_name(player.get(), -1), nullptr);
    EXPECT_EQ(quillon_player_sample_name(player.get(), 2, 2), nullptr);
    // Instrument 1 has no samples, so even sample 0 is out of range.
    EXPECT_EQ(quillon_player_sample_name(player.get(), 1, 0), nullptr);
    int speed = 0;
    int bpm = 0;
    EXPECT_EQ(quillon_player_tempo(player.get(), &speed, &bpm), 0);
    EXPECT_EQ(speed, 6);
    EXPECT_EQ(bpm, 125);
    // Only checks that the version string contains a dot.
    EXPECT_NE(std::string(quillon_player_version()).find('.'), std::string::npos);
}

// With no player, signed queries give -1, counts 0, text queries an empty string and name queries
// nullptr.
TEST(PlayerApi, ANullPlayerIsHarmless) {
    std::int16_t buffer[2] = {};
    int value = 7;
    EXPECT_EQ(quillon_player_render(nullptr, buffer, 1), 0u);
    quillon_player_set_loops(nullptr, 2);
    EXPECT_EQ(quillon_player_position(nullptr, &value, &value), -1);
    EXPECT_EQ(quillon_player_seek(nullptr, 0), -1);
    EXPECT_EQ(quillon_player_tempo(nullptr, &value, &value), -1);
    // Still 7: the failing calls wrote nothing through the pointers they were given.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(quillon_player_length(nullptr), -1);
    EXPECT_EQ(quillon_player_order_start(nullptr, 0), -1);
    EXPECT_STREQ(quillon_player_title(nullptr), "");
    EXPECT_STREQ(quillon_player_mixer_loops(nullptr), "");
    EXPECT_EQ(quillon_player_order_pattern(nullptr, 0), -1);
    EXPECT_EQ(quillon_player_linear_frequencies(nullptr), -1);
    EXPECT_EQ(quillon_player_orders(nullptr), 0);
    EXPECT_EQ(quillon_player_channels(nullptr), 0);
    EXPECT_EQ(quillon_player_patterns(nullptr), 0);
    EXPECT_EQ(quillon_player_instruments(nullptr), 0);
    EXPECT_EQ(quillon_player_samples(nullptr), 0);
    EXPECT_EQ(quillon_player_instrument_name(nullptr, 0), nullptr);
    EXPECT_EQ(quillon_player_sample_name(nullptr, 0, 0), nullptr);
    quillon_player_free(nullptr);
    PlayerPtr player = Load(SquareSong());
    // A live player with a null output buffer renders nothing and returns 0.
    EXPECT_EQ(quillon_player_render(player.get(), nullptr, 10), 0u);
    // Null order and row pointers are accepted, and the call still succeeds.
    EXPECT_EQ(quillon_player_position(player.get(), nullptr, nullptr), 0);
}

}  // namespace
