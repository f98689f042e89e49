// The whole show on the memory backend for QUILLON_SOAK_FRAMES frames (1,000,000 by default: 7.2
// hours of show time), with the music refilled in step with the frames. Checks that the sequencer
// keeps its cycle, that every refilled block equals a straight render of the module by a second
// song of its own, that the play position passes 2^32 bytes without a jump, and that the live heap
// does not grow after the first cycle (counted by the replaced operator new of this executable).
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "app/DemoShow.h"
#include "app/Shell.h"
#include "audio/BlockFiller.h"
#include "audio/WaveOutput.h"
#include "platform/memory/MemoryPlatform.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "quillon_resources.h"

namespace {

// Bytes held by operator new now, and calls of it so far; any thread.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> allocations{0};

void* CountedAllocate(std::size_t size) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void CountedFree(void* block) noexcept {
    if (block != nullptr) {
        liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = CountedAllocate(size);
    if (block == nullptr) {
        std::abort();  // the project builds without exceptions in mind; running out here ends the soak
    }
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedFree(block); }

namespace {

using show::SequencerState;

constexpr std::int32_t mixRate = 44100;
constexpr std::int64_t ringBytes = 88400 * 4;
constexpr std::uint64_t twoToThe32 = std::uint64_t{1} << 32;

std::uint64_t HashBlock(std::span<const std::int16_t> samples) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::int16_t sample : samples) {
        const auto word = static_cast<std::uint16_t>(sample);
        hash = (hash ^ (word & 0xFFu)) * 1099511628211ull;
        hash = (hash ^ (word >> 8)) * 1099511628211ull;
    }
    return hash;
}

std::span<const std::uint8_t> ShowModule() {
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        if (entry.name != nullptr && std::strcmp(entry.name, "TRACK") == 0) {
            return {entry.data, entry.size};
        }
    }
    return {};
}

// The second render: the show's module played straight by a song of its own, as the show plays
// it (by the design's rules, for ever), one block at a time.
class StraightRender {
public:
    StraightRender()
        : song(player::Song::Create(player::LoadModule(ShowModule()),
                                    player::SongOptions{mixRate, player::RuleSet::Design, 0})),
          block(song ? 2 * static_cast<std::size_t>(song->FramesPerBlock()) : 0) {}

    // The hash of the next block; false when there is no song.
    [[nodiscard]] bool NextHash(std::uint64_t& hash) {
        if (!song || song->Render(block.data(), block.size() / 2) != block.size() / 2) {
            return false;
        }
        hash = HashBlock(block);
        return true;
    }

private:
    std::unique_ptr<player::Song> song;
    std::vector<std::int16_t> block;
};

// The memory device seen with its byte count started `offset` bytes on, a whole number of rings,
// so that a short soak still passes 2^32 bytes.
class OffsetWaveDevice : public platform::WaveDevice {
public:
    OffsetWaveDevice(platform::WaveDevice& real, std::uint64_t start) : device(real), offset(start) {}
    bool Open(const platform::WaveFormat& format) override { return device.Open(format); }
    bool PlayLooping(std::span<const std::uint8_t> ring) override { return device.PlayLooping(ring); }
    std::uint64_t PlayedBytes() override { return device.PlayedBytes() + offset; }
    void Reset() override { device.Reset(); }
    void Close() override { device.Close(); }

private:
    platform::WaveDevice& device;
    std::uint64_t offset;
};

long SoakFrames() {
    const char* text = std::getenv("QUILLON_SOAK_FRAMES");
    const long frames = text != nullptr ? std::strtol(text, nullptr, 10) : 1000000;
    return frames > 0 ? frames : 1000000;
}

// The phases of one turn after the fly-in, each counting the frame that ends it.
struct Phase {
    SequencerState state;
    int frames;
};
constexpr Phase turn[] = {{SequencerState::ScrollerRun, 352}, {SequencerState::Credit1, 218},
                          {SequencerState::Credit2, 181},     {SequencerState::Credit3, 159},
                          {SequencerState::Credit4, 177}};

TEST(Soak, TheWholeShowKeepsItsCycleItsSoundAndItsMemory) {
    const long frames = SoakFrames();
    const std::uint64_t soundBytes = static_cast<std::uint64_t>(frames) * app::framePeriod * mixRate / 1000 * 4;
    // A run too short to pass 2^32 bytes by itself starts the count whole rings on, so that it
    // passes it half way.
    const std::uint64_t offset =
        soundBytes > twoToThe32 + ringBytes ? 0 : (twoToThe32 - soundBytes / 2) / ringBytes * ringBytes;

    StraightRender straight;

    auto platform = platform::memory::CreateMemoryPlatform(quillon_resources_table());
    OffsetWaveDevice wave(platform->Wave(), offset);
    const platform::Services& real = platform->Services();
    platform::Services services{real.clock,     real.windows, real.video,   real.graphics,
                                real.resources, wave,         real.threads, real.debug};
    const platform::WindowHandle window = app::OpenShowWindow(services.windows);
    ASSERT_NE(window, 0u);

    long mismatchedBlocks = 0;
    long firstMismatch = -1;
    long blocksCompared = 0;
    long positionJumps = 0;
    long phaseErrors = 0;
    long turns = 0;
    bool crossed = false;
    std::int64_t baselineBytes = -1;
    std::int64_t growth = 0;
    std::int64_t allocationsAtBaseline = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        app::DemoShow show(audio::Streaming::Manual);
        std::string failure;
        ASSERT_TRUE(show.SetUp(app::ShowContext{services, window, false}, failure)) << failure;
        ASSERT_NE(show.CurrentSong(), nullptr);
        audio::WaveOutput& music = show.Music();
        const std::int32_t blockFrames = music.Filler().Geometry().blockFrames;
        ASSERT_EQ(blockFrames, 884);
        // The prefill: blocks 0 to 99.
        for (int block = 0; block < audio::blockCount; ++block) {
            std::uint64_t expected = 0;
            ASSERT_TRUE(straight.NextHash(expected));
            mismatchedBlocks += HashBlock(music.Filler().RingBlock(block)) != expected;
        }
        blocksCompared = audio::blockCount;

        std::uint64_t played = 0;  // frames of sound the device has played
        // Phase bookkeeping: the opening slide and fly-in, then turns of `turn`.
        SequencerState current = SequencerState::LogoSlideIn;
        int length = 0;
        int next = -2;  // -2: logo slide, -1: fly-in, 0..4: index into `turn`
        for (long frame = 1; frame <= frames; ++frame) {
            const SequencerState state = show.Sequencer().State();
            if (state != current) {
                const int expectedLength = next == -2 ? 113 : next == -1 ? 40 : turn[next].frames;
                const SequencerState expectedState =
                    next == -2 ? SequencerState::LogoSlideIn : next == -1 ? SequencerState::CubeFlyIn : turn[next].state;
                phaseErrors += (current != expectedState || length != expectedLength) ? 1 : 0;
                if (next == 4) {
                    ++turns;
                    const std::int64_t live = liveBytes.load();
                    if (baselineBytes < 0) {
                        baselineBytes = live;
                        allocationsAtBaseline = allocations.load();
                    } else if (live - baselineBytes > growth) {
                        growth = live - baselineBytes;
                    }
                }
                next = next == 4 ? 0 : next + 1;
                current = state;
                length = 0;
            }
            ++length;
            platform->Clock().Advance(app::framePeriod);
            show.RunFrame();

            const std::uint64_t target = static_cast<std::uint64_t>(frame) * app::framePeriod * mixRate / 1000;
            const std::uint64_t bytesBefore = wave.PlayedBytes();
            platform->Wave().Consume(target - played);
            played = target;
            crossed = crossed || (bytesBefore < twoToThe32 && wave.PlayedBytes() >= twoToThe32);
            const int cursor = music.Filler().FillCursor();
            const int refilled = music.RefillPlayedBlocks();
            for (int i = 0; i < refilled; ++i) {
                std::uint64_t expected = 0;
                ASSERT_TRUE(straight.NextHash(expected));
                if (HashBlock(music.Filler().RingBlock((cursor + i) % audio::blockCount)) != expected) {
                    firstMismatch = firstMismatch < 0 ? blocksCompared : firstMismatch;
                    ++mismatchedBlocks;
                }
                ++blocksCompared;
            }
            // Every block boundary the device passed, and no other, was refilled.
            positionJumps += blocksCompared != audio::blockCount + static_cast<long>(played / blockFrames) ? 1 : 0;
        }
        show.TearDown();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("soak: %ld frames (%.2f h of show time) in %.1f s: %.0f frames per second\n", frames,
                static_cast<double>(frames) * app::framePeriod / 3.6e6, seconds, static_cast<double>(frames) / seconds);
    std::printf("soak: %ld full turns of the sequencer, %ld blocks compared with the straight render, "
                "play position %s 2^32 bytes (count started %llu bytes on)\n",
                turns, blocksCompared, crossed ? "passed" : "did not pass", static_cast<unsigned long long>(offset));
    std::printf("soak: live heap after the first turn %lld bytes, largest growth since %lld bytes, "
                "%lld allocations since\n",
                static_cast<long long>(baselineBytes), static_cast<long long>(growth),
                static_cast<long long>(allocations.load() - allocationsAtBaseline));
    EXPECT_EQ(phaseErrors, 0);
    EXPECT_EQ(mismatchedBlocks, 0) << "first at block " << firstMismatch;
    EXPECT_EQ(positionJumps, 0);
    EXPECT_TRUE(crossed);
    if (frames > 1240 * 2) {
        EXPECT_GE(baselineBytes, 0);
        EXPECT_EQ(growth, 0);
    }
}

}  // namespace
