// player/Song.h: one song being played, the engine object: its module, its replay state, its
// mixer (voices, rate, ramp, loops) and its song-end watch; renders 16-bit stereo frames in
// blocks of 20 ms, each mixed in segments that end at the replay's ticks. One thread at a time
// renders a song and calls its other methods; EndFrame and RowAt may be asked from any thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mixer/Mixer.h"
#include "player/Module.h"
#include "player/Replay.h"
#include "player/SongWatch.h"
#include "player/XmLoader.h"

namespace player {

constexpr int blockMilliseconds = 20;  // nominal length of one block

// Frames of one block at `rate`: 20 ms rounded up to a multiple of 4 frames (884 at 44100).
[[nodiscard]] constexpr std::int32_t BlockFrames(std::int32_t rate) noexcept {
    return (rate * blockMilliseconds / 1000 + 3) & ~3;
}

struct SongOptions {
    std::int32_t rate = 44100;       // frames per second, mixer::minimumMixRate..maximumMixRate
    RuleSet rules = RuleSet::Design;  // the rules the replay plays the module by
    int loops = 1;                    // passes before the song ends; 0: it never ends
};

class Song {
public:
    // Plays `module` from its start. Null, with `reason` when given, for a null module, a rate
    // the mixer refuses or no memory.
    [[nodiscard]] static std::unique_ptr<Song> Create(ModulePtr module, const SongOptions& options,
                                                      std::string* reason = nullptr);
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // Renders up to `frames` frames of interleaved stereo (left first) into `stereo`; fewer only
    // when the song has ended, then 0 from there on. Does not allocate, lock or wait.
    std::size_t Render(std::int16_t* stereo, std::size_t frames) noexcept;

    // Passes before the song ends, counted from its start or the last seek (0: never). When they
    // have been played already, the song ends where it is.
    void SetLoops(int loops) noexcept;
    // Goes on from row 0 of order position `order` once the frames already mixed (under one
    // block) are rendered, and counts the passes from there. False, changing nothing, for a
    // position outside the song.
    [[nodiscard]] bool Seek(int order) noexcept;

    // The row of the last frame rendered; before the first, order 0 row 0 (frame -1).
    [[nodiscard]] RowMark Position() const noexcept;
    [[nodiscard]] std::int64_t FramesRendered() const noexcept { return renderedFrames; }
    // The frame after the last of the song's passes (in frames rendered, not counting the frames
    // a seek skipped); -1 while not known. Any thread.
    [[nodiscard]] std::int64_t EndFrame() const noexcept { return watch.EndFrame(); }
    // See SongWatch::RowAt. Any thread.
    [[nodiscard]] RowMark RowAt(std::int64_t frame) const noexcept { return watch.RowAt(frame); }

    // Frames of one pass of the song from its start, found on the first call by running the
    // replay without mixing (the song's own state is put back afterwards); -1 when the song does
    // not come round within about a day of song time, or memory runs out.
    [[nodiscard]] std::int64_t Length() noexcept;
    // The frame of that pass at which order position `order` first plays; -1 when it never does.
    [[nodiscard]] std::int64_t OrderStart(int order) noexcept;

    [[nodiscard]] std::int32_t Rate() const noexcept { return mixer.Rate(); }
    [[nodiscard]] std::int32_t FramesPerBlock() const noexcept { return blockFrames; }
    [[nodiscard]] const Module& GetModule() const noexcept { return *module; }
    // For tests and tools that look inside or put their own tick in: the module, the replay
    // state and the mixer of the song.
    [[nodiscard]] Module& GetModule() noexcept { return *module; }
    [[nodiscard]] ReplayState& GetReplay() noexcept { return replay; }
    [[nodiscard]] const ReplayState& GetReplay() const noexcept { return replay; }
    [[nodiscard]] mixer::Mixer& GetMixer() noexcept { return mixer; }
    [[nodiscard]] const mixer::Mixer& GetMixer() const noexcept { return mixer; }

private:
    explicit Song(ModulePtr song) noexcept;
    [[nodiscard]] bool Begin(const SongOptions& options, std::string* reason) noexcept;
    // Mixes the next block into `out` (blockFrames frames).
    void MixBlock(std::int16_t* out) noexcept;
    void RunTick(SongWatch& watcher, std::int64_t frame) noexcept;
    void Measure() noexcept;

    ModulePtr module;
    ReplayState replay;
    mixer::Mixer mixer;
    SongWatch watch;
    std::int32_t blockFrames = 0;
    std::unique_ptr<double[]> mixBuffer;         // blockFrames left values, then blockFrames right ones
    std::unique_ptr<std::int16_t[]> blockBuffer;  // a block mixed but not rendered in whole
    std::int32_t blockOffset = 0;                 // frames of blockBuffer already rendered
    std::int32_t blockLeft = 0;                   // frames of blockBuffer still to render
    std::int64_t mixedFrames = 0;                 // frames mixed so far: the start of the next block
    std::int64_t renderedFrames = 0;              // frames handed out so far
    // Filled by the first Length or OrderStart: -2 not measured yet, -1 no end found.
    std::int64_t length = -2;
    std::array<std::int64_t, orderTableSize> orderStarts{};
};

}  // namespace player
