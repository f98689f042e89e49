// The show's pictures to the bit: hashes of presented frames in every phase, recorded from the
// straightforward surface code, so that faster drawing can be checked against them. Regenerate
// only when the picture is meant to change (QUILLON_PRINT_FRAME_HASHES=1 prints the table).
#include "app/DemoShow.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Shell.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"

namespace {

using show::SequencerState;

struct Golden {
    int frame;  // 1 is the first frame after set-up
    SequencerState state;
    std::uint64_t hash;
};

// Two or three frames per phase: its first, one inside and, where the next phase depends on it, its last.
constexpr Golden goldenFrames[] = {
    {1, SequencerState::LogoSlideIn, 0x5955d26c9d8443a6ull},
    {57, SequencerState::LogoSlideIn, 0xaa9878af46a0b4eaull},
    {113, SequencerState::LogoSlideIn, 0xa762280fbd7d91a4ull},
    {114, SequencerState::CubeFlyIn, 0x0f5f8a4eaac07599ull},
    {140, SequencerState::CubeFlyIn, 0x326dfd87b09bd93aull},
    {153, SequencerState::CubeFlyIn, 0x7f9c3418fd95f7d9ull},
    {154, SequencerState::ScrollerRun, 0x01514acccb95f07full},
    {330, SequencerState::ScrollerRun, 0xd89aecb1e7795186ull},
    {505, SequencerState::ScrollerRun, 0x2a6a9beef11ff332ull},
    {506, SequencerState::Credit1, 0xe307c2520f93d11dull},
    {600, SequencerState::Credit1, 0xea41008914887338ull},
    {723, SequencerState::Credit1, 0x4540cd6f9fa9ed24ull},
    {724, SequencerState::Credit2, 0x982d9e370840d677ull},
    {800, SequencerState::Credit2, 0xaab7bd62228aff2dull},
    {905, SequencerState::Credit3, 0x4f865e1f96078a84ull},
    {1000, SequencerState::Credit3, 0xea04229c0d5844aaull},
    {1064, SequencerState::Credit4, 0xaff49665339abe6aull},
    {1240, SequencerState::Credit4, 0x155a8099799bb69dull},
    {1241, SequencerState::ScrollerRun, 0x895c2b6885f0e262ull},
    {1300, SequencerState::ScrollerRun, 0x77c3193f3da012a1ull},
};

// Runs the silent show on the memory backend and checks every golden frame on the way.
void CheckGoldenFrames(std::int32_t rowPadding) {
    std::unique_ptr<platform::memory::MemoryPlatform> platform =
        platform::memory::CreateMemoryPlatform(quillon_resources_table());
    platform->SetRowPadding(rowPadding);
    const platform::WindowHandle window = app::OpenShowWindow(platform->Services().windows);
    ASSERT_NE(window, 0u);

    app::DemoShow show;
    std::string failure;
    ASSERT_TRUE(show.SetUp(app::ShowContext{platform->Services(), window, false, false}, failure)) << failure;
    const bool print = std::getenv("QUILLON_PRINT_FRAME_HASHES") != nullptr;
    int frame = 0;
    for (const Golden& golden : goldenFrames) {
        SequencerState state = show.Sequencer().State();
        while (frame < golden.frame) {
            state = show.Sequencer().State();
            platform->Clock().Advance(app::framePeriod);
            show.RunFrame();
            ++frame;
        }
        SCOPED_TRACE("frame " + std::to_string(golden.frame));
        const std::uint64_t hash = platform->LastFrameHash();
        if (print) {
            std::printf("    {%d, 0x%016" PRIx64 "ull},\n", golden.frame, hash);
        }
        EXPECT_EQ(state, golden.state);
        EXPECT_EQ(platform->FrameCount(), golden.frame);
        EXPECT_EQ(hash, golden.hash);
    }
    show.TearDown();
}

TEST(GoldenFrames, EveryPhaseShowsTheRecordedPicture) {
    // Padding makes each row longer than its pixels: the picture must not change with it.
    const std::int32_t paddings[] = {0, 6};
    for (const std::int32_t padding : paddings) {
        SCOPED_TRACE("row padding " + std::to_string(padding));
        CheckGoldenFrames(padding);
    }
}

}  // namespace
