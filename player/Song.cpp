/*
 * Wraps a Module in a Song that renders interleaved 16-bit stereo frames. Render hands out frames
 * from fixed-size blocks filled by MixBlock, which runs a replay tick whenever the module's tick
 * countdown runs out and mixes the voices in between. A SongWatch sees every tick and reports the
 * frame where the requested passes end; Render stops output at that frame. Create must succeed
 * through Begin before anything renders. Length measures the song lazily by replaying it from the
 * start with a separate watch, then restores position, replay state and voices so playback
 * continues where it was.
 */
#include "player/Song.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace player {
namespace {

// The length measure gives up after this many ticks: about a day of song time at 50 ticks a second.
constexpr std::int64_t measureTickLimit = std::int64_t{1} << 22;

void Fail(std::string* reason, const char* text) {
    if (reason != nullptr) {
        *reason = text;
    }
}

// The position fields of a module (see Module.h), which the length measure saves and puts back.
struct PositionFields {
    std::int32_t tickCountdown = 0;
    std::int32_t samplesPerTick = 0;
    std::int32_t mixRate = 0;
    std::int32_t globalVolume = 0;
    std::uint8_t globalVolumeSlide = 0;
    std::int32_t tick = 0;
    std::int32_t speed = 0;
    std::int32_t bpm = 0;
    std::int32_t row = 0;
    std::int32_t orderPosition = 0;
    std::int32_t nextRow = 0;
    std::int32_t nextOrder = 0;
    bool jumpSeen = false;
};

[[nodiscard]] PositionFields SavePosition(const Module& module) noexcept {
    // Aggregate initialisation, so the arguments must stay in the declaration order of
    // PositionFields.
    return PositionFields{module.tickCountdown, module.samplesPerTick, module.mixRate, module.globalVolume,
                          module.globalVolumeSlide, module.tick, module.speed, module.bpm, module.row,
                          module.orderPosition, module.nextRow, module.nextOrder, module.jumpSeen};
}

void RestorePosition(Module& module, const PositionFields& fields) noexcept {
    module.tickCountdown = fields.tickCountdown;
    module.samplesPerTick = fields.samplesPerTick;
    module.mixRate = fields.mixRate;
    module.globalVolume = fields.globalVolume;
    module.globalVolumeSlide = fields.globalVolumeSlide;
    module.tick = fields.tick;
    module.speed = fields.speed;
    module.bpm = fields.bpm;
    module.row = fields.row;
    module.orderPosition = fields.orderPosition;
    module.nextRow = fields.nextRow;
    module.nextOrder = fields.nextOrder;
    module.jumpSeen = fields.jumpSeen;
}

// Everything a length measure changes, kept aside while it runs.
struct SavedState {
    PositionFields position;
    ReplayState replay;
    std::array<mixer::Voice, mixer::voiceCount> voices;
};

}  // namespace

// Returns null with `reason` set (when not null) for a null module or a failed allocation; a
// failing Begin sets its own reason.
std::unique_ptr<Song> Song::Create(ModulePtr module, const SongOptions& options, std::string* reason) {
    if (!module) {
        Fail(reason, "no module");
        return nullptr;
    }
    std::unique_ptr<Song> song(new (std::nothrow) Song(std::move(module)));
    if (!song) {
        Fail(reason, "out of memory");
        return nullptr;
    }
    if (!song->Begin(options, reason)) {
        return nullptr;
    }
    return song;
}

Song::Song(ModulePtr song) noexcept : module(std::move(song)) {}

Song::~Song() = default;

bool Song::Begin(const SongOptions& options, std::string* reason) noexcept {
    if (!mixer.SetRate(options.rate)) {
        Fail(reason, "the mixer refuses the rate");
        return false;
    }
    blockFrames = BlockFrames(options.rate);
    // Two values per frame: mixBuffer holds all left samples and then all right samples, while
    // blockBuffer holds the converted block as interleaved pairs.
    const std::size_t samples = 2 * static_cast<std::size_t>(blockFrames);
    mixBuffer.reset(new (std::nothrow) double[samples]);
    blockBuffer.reset(new (std::nothrow) std::int16_t[samples]);
    // A failing watch.Start is reported with the same out-of-memory text as the allocations.
    if (!mixBuffer || !blockBuffer || !watch.Start(*module, options.loops)) {
        Fail(reason, "out of memory");
        return false;
    }
    // Set before StartReplay, since the replay it starts plays by module.rules.
    module->rules = options.rules;
    StartReplay(*module, replay, mixer);
    return true;
}

// The watcher sees the module just before and just after each tick, with the frame at which the
// tick starts. A module tickHandler replaces the built-in ReplayTick.
void Song::RunTick(SongWatch& watcher, std::int64_t frame) noexcept {
    watcher.BeforeTick(*module, replay, frame);
    if (module->tickHandler != nullptr) {
        module->tickHandler(*module, replay);
    } else {
        ReplayTick(*module, replay);
    }
    watcher.AfterTick(*module, frame);
}

void Song::MixBlock(std::int16_t* out) noexcept {
    double* left = mixBuffer.get();
    double* right = left + blockFrames;
    std::fill_n(left, 2 * static_cast<std::size_t>(blockFrames), 0.0);
    std::int32_t done = 0;
    // Frames still left in the current tick. Example: blockFrames 512, samplesPerTick 882 and
    // countdown 300 on entry mix 300 frames, run a tick, mix 212 of its 882 frames and leave 670.
    std::int32_t countdown = module->tickCountdown;
    while (done < blockFrames) {
        if (countdown <= 0) {
            RunTick(watch, mixedFrames + done);
            // A tick of no frames would never let the block end.
            countdown = module->samplesPerTick > 0 ? module->samplesPerTick : 1;
        }
        const std::int32_t frames = countdown < blockFrames - done ? countdown : blockFrames - done;
        mixer.Mix(left + done, right + done, frames);
        done += frames;
        countdown -= frames;
    }
    // The countdown left over is carried into the next block.
    module->tickCountdown = countdown;
    // Turns the left and right halves into blockFrames interleaved 16-bit pairs at `out`.
    mixer.Convert(out, left, right, blockFrames);
    mixedFrames += blockFrames;
}

std::size_t Song::Render(std::int16_t* stereo, std::size_t frames) noexcept {
    if (stereo == nullptr) {
        return 0;
    }
    std::size_t done = 0;
    while (done < frames) {
        if (blockLeft == 0) {
            // A negative end means none is known yet. Otherwise stop once every frame up to the
            // end has been mixed and handed out.
            const std::int64_t end = watch.EndFrame();
            if (end >= 0 && end <= mixedFrames) {
                break;
            }
            // Whole blocks go straight into the caller's buffer.
            const bool direct = frames - done >= static_cast<std::size_t>(blockFrames);
            std::int16_t* target = direct ? stereo + 2 * done : blockBuffer.get();
            MixBlock(target);
            blockOffset = 0;
            blockLeft = blockFrames;
            if (direct) {
                const std::int64_t blockEnd = watch.EndFrame();
                // Unknown end, or an end at or past this block's last frame: the whole block
                // counts as output and nothing is kept buffered.
                if (blockEnd < 0 || blockEnd >= mixedFrames) {
                    blockLeft = 0;
                    done += static_cast<std::size_t>(blockFrames);
                    continue;
                }
                // The song ends inside: the rest of the block waits in case more passes are asked for.
                std::memcpy(blockBuffer.get(), target, 2 * static_cast<std::size_t>(blockFrames) * sizeof(std::int16_t));
            }
        }
        std::int64_t available = blockLeft;
        const std::int64_t end = watch.EndFrame();
        // The frame number of blockBuffer[blockOffset]. Example: mixedFrames 1024 and blockLeft
        // 200 give 824, so an end of 900 lets only 76 more frames out.
        const std::int64_t at = mixedFrames - blockLeft;
        if (end >= 0) {
            available = std::min(available, std::max<std::int64_t>(end - at, 0));
        }
        const std::size_t count = std::min(static_cast<std::size_t>(available), frames - done);
        // Zero once the end falls inside the buffered block; the loop stops and those frames stay
        // in blockBuffer with blockLeft unchanged.
        if (count == 0) {
            break;
        }
        std::memcpy(stereo + 2 * done, blockBuffer.get() + 2 * static_cast<std::size_t>(blockOffset),
                    2 * count * sizeof(std::int16_t));
        blockOffset += static_cast<std::int32_t>(count);
        blockLeft -= static_cast<std::int32_t>(count);
        done += count;
    }
    // Counts only frames handed to the caller, unlike mixedFrames; Position and SetLoops work from
    // this count.
    renderedFrames += static_cast<std::int64_t>(done);
    return done;
}

// A negative count becomes 0; the watch is also told how many frames the caller has already
// received.
void Song::SetLoops(int loops) noexcept { watch.SetLoops(loops < 0 ? 0 : loops, renderedFrames); }

bool Song::Seek(int order) noexcept {
    // Orders outside 0..songLength-1 are refused and leave everything unchanged.
    if (order < 0 || order >= module->songLength) {
        return false;
    }
    module->nextOrder = order;
    module->nextRow = 0;
    module->tick = 0;
    // A countdown of 0 makes the next MixBlock run a tick before it mixes any frame.
    module->tickCountdown = 0;
    module->jumpSeen = false;
    Ft2ForgetRowState(replay.ft2Song, replay.ft2Channels.data(), ActiveChannelCount(*module));
    watch.Restart();
    return true;
}

RowMark Song::Position() const noexcept {
    // The mark for the last frame the caller received. Before any output, or when the watch has no
    // mark for that frame, a default mark is returned with the pattern of order 0.
    if (renderedFrames > 0) {
        const RowMark mark = watch.RowAt(renderedFrames - 1);
        if (mark.frame >= 0) {
            return mark;
        }
    }
    RowMark start;
    start.pattern = module->orders[0];
    return start;
}

std::int64_t Song::Length() noexcept {
    // -2 means not measured yet. Measure leaves the end frame of one pass, or a negative value
    // when it could not tell.
    if (length == -2) {
        Measure();
    }
    return length;
}

std::int64_t Song::OrderStart(int order) noexcept {
    // Calling Length first makes sure the measure has run and filled orderStarts. Orders never
    // reached, or a failed measure, give -1.
    if (order < 0 || order >= orderTableSize || Length() == -2) {
        return -1;
    }
    return orderStarts[static_cast<std::size_t>(order)];
}

void Song::Measure() noexcept {
    orderStarts.fill(-1);
    std::unique_ptr<SavedState> saved(new (std::nothrow) SavedState{});
    std::unique_ptr<SongWatch> dryWatch(new (std::nothrow) SongWatch{});
    // On an allocation or watch failure the length is -1, and the module, replay and voices are
    // not touched.
    if (!saved || !dryWatch || !dryWatch->Start(*module, 1)) {
        length = -1;
        return;
    }
    saved->position = SavePosition(*module);
    saved->replay = replay;
    saved->voices = mixer.Voices();
    // The measure replays the real module from the start on silenced voices with a one-pass watch.
    // Nothing is mixed; only ticks run.
    mixer.ResetVoices();
    StartReplay(*module, replay, mixer);
    std::int64_t frame = 0;
    for (std::int64_t ticks = 0; ticks < measureTickLimit && dryWatch->EndFrame() < 0; ++ticks) {
        const bool rowTick = module->tick == 0;
        RunTick(*dryWatch, frame);
        // orderPosition is read after the tick, taken modulo the table size. Only a row tick
        // records, and only into an empty entry, so each order keeps the first frame at which it
        // was seen.
        auto& start = orderStarts[static_cast<std::size_t>(module->orderPosition) % orderTableSize];
        if (rowTick && start < 0) {
            start = frame;
        }
        // The same rule as MixBlock: every tick moves the frame count on by at least one frame.
        frame += module->samplesPerTick > 0 ? module->samplesPerTick : 1;
    }
    length = dryWatch->EndFrame();
    if (length < 0) {
        // A song that does not end within measureTickLimit ticks gets no order starts either.
        orderStarts.fill(-1);
    }
    // Puts back the saved position, replay state and voices, so rendering resumes where it stood.
    // mixedFrames, renderedFrames and the buffered block were never changed by the measure.
    RestorePosition(*module, saved->position);
    replay = saved->replay;
    mixer.Voices() = saved->voices;
}

}  // namespace player
