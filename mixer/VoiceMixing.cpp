#include "mixer/VoiceMixing.h"

#include <cmath>

#include "mixer/PortableLoops.h"
#include "mixer/Sample.h"
#include "mixer/Sse2Loops.h"
#include "mixer/Wide512Loops.h"
#include "mixer/WideLoops.h"

namespace mixer {
namespace {

// A level byte b stands for b x levelScale; levelScale is 1/255 rounded to single precision
// (bits 0x3B808081), so level 255 is a factor a hair above 1.
constexpr float levelScale = 0.003921568859368563f;
// The same for fine levels: 1/65535 in single precision.
constexpr float fineLevelScale = 1.0f / 65535.0f;
// Boundaries further away than this many frames are not looked for in a segment.
constexpr std::int64_t boundaryHorizonFrames = std::int64_t{1} << 24;
// Keeps the 8.24 step used by the boundary division nonzero and within 32 bits: steps below
// 2^-24 or at 256 frames and above are taken as these limits.
constexpr std::int64_t minimumStep = 256;
constexpr std::int64_t maximumStep = (std::int64_t{256} << 32) - 1;
// Longest segment mixed at once. The 8.24 step lags the real step by under 2^-24 frame per frame,
// so a segment may overshoot its boundary by under segment x 2^-24 frames: below one frame at
// this length, which the guard frames after every sample absorb. Ramps are far shorter, so
// splitting here never changes a single output bit.
constexpr std::int32_t maximumSegmentFrames = 65536;
// Sample ends beyond this would overflow the doubled 32.32 positions of a back-and-forth loop.
constexpr std::int64_t maximumSampleEnd = std::int64_t{1} << 30;

[[nodiscard]] float LevelUnit(const Voice& voice) noexcept { return voice.fineLevels ? fineLevelScale : levelScale; }

[[nodiscard]] float RampStep(std::uint16_t target, std::uint16_t applied, float unit, float rampReciprocal) noexcept {
    if (target == applied) {
        return 0.0f;
    }
    const double difference = static_cast<double>(static_cast<int>(target) - static_cast<int>(applied));
    return static_cast<float>(difference * static_cast<double>(unit) * static_cast<double>(rampReciprocal));
}

// The applied level a ramp has reached, `factor` being on the 0..1 scale; clamped because the
// summed single-precision steps can drift a little past the target.
[[nodiscard]] std::uint16_t LevelFromFactor(double factor, std::uint16_t full) noexcept {
    const double top = static_cast<double>(full);
    const double level = std::nearbyint(factor * top);
    if (!(level > 0.0)) {
        return 0;
    }
    return level >= top ? full : static_cast<std::uint16_t>(level);
}

// Mixes `frames` frames in the widest loops in use that can take them: the wide loops only for
// runs that cannot read before frame 0, and (but for the eight- and four-wide ones, whose last
// pass may be partial) long enough to fill their passes.
template <bool backward, bool clampLow>
std::int64_t MixFrames(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                       std::int64_t step, Levels& levels, MixerLoops loops) noexcept {
#if QUILLON_MIXER_WIDE
    if constexpr (!clampLow) {
        if (loops == MixerLoops::EightWide && frames >= 1) {
            return MixEightWide(out, frames, data, position, step, backward, levels);
        }
        if (loops == MixerLoops::FourWide && frames >= 1) {
            return MixFourWide(out, frames, data, position, step, backward, levels);
        }
        if (loops != MixerLoops::Portable && frames >= 8) {
            return MixTwoWide(out, frames, data, position, step, backward, levels);
        }
    }
#else
    static_cast<void>(loops);
#endif
    if (levels.ramping) {
        return MixRamp<backward, clampLow>(out, frames, data, position, step, levels.left, levels.right,
                                           levels.stepLeft, levels.stepRight);
    }
    return MixSteady<backward, clampLow>(out, frames, data, position, step, levels.left, levels.right);
}

// The position after `frames` frames (at least one) without mixing them: the first advance, then
// the steady one for each further frame.
[[nodiscard]] std::int64_t SkipFrames(std::int64_t position, std::int64_t step, std::int32_t frames,
                                      bool backward) noexcept {
    const std::int64_t after = backward ? Advance<true>(position, step) : Advance<false>(position, step);
    const std::int64_t delta = SteadyAdvance(step, backward);
    return after + static_cast<std::int64_t>(frames - 1) * delta;
}

// Mixes one segment; only the frames whose index can lie before the data take the clamping path:
// a forward segment that starts below frame 0, and any backward run towards a loop start of 0.
std::int64_t MixSegment(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                        std::int64_t step, bool backward, bool mayReachBeforeStart, Levels& levels,
                        MixerLoops loops) noexcept {
    // A silent voice adds +0 or -0 to every output value, which leaves each of them as it is: the
    // buffer starts at +0 and no sum that starts there can give -0. Only its position moves on.
    if (!levels.ramping && levels.left == 0.0 && levels.right == 0.0) {
        return frames > 0 ? SkipFrames(position, step, frames, backward) : position;
    }
    if (backward) {
        return mayReachBeforeStart ? MixFrames<true, true>(out, frames, data, position, step, levels, loops)
                                   : MixFrames<true, false>(out, frames, data, position, step, levels, loops);
    }
    std::int32_t done = 0;
    if (levels.ramping) {
        for (; done < frames && position < 0; ++done) {
            position = MixRamp<false, true>(Skip(out, done), 1, data, position, step, levels.left, levels.right,
                                            levels.stepLeft, levels.stepRight);
        }
    } else {
        for (; done < frames && position < 0; ++done) {
            position = MixSteady<false, true>(Skip(out, done), 1, data, position, step, levels.left, levels.right);
        }
    }
    return MixFrames<false, false>(Skip(out, done), frames - done, data, position, step, levels, loops);
}

// Frames until the boundary the voice is heading for, if it lies within `limit` frames.
// A position already on or past the boundary gives 0.
[[nodiscard]] bool FramesToBoundary(std::int64_t distance, std::int64_t step, std::int32_t limit,
                                    std::int32_t& frames) noexcept {
    if (distance < 0) {
        frames = 0;
        return true;
    }
    if ((distance >> 32) >= boundaryHorizonFrames) {
        return false;
    }
    // 24.24 distance over the 32-bit 8.24 step, rounded up.
    const auto distance2424 = static_cast<std::uint64_t>(distance) >> 8;
    const auto step824 = static_cast<std::uint32_t>(step >> 8);
    const std::uint64_t quotient = distance2424 / step824;
    const std::uint64_t needed = quotient + (distance2424 % step824 != 0 ? 1u : 0u);
    if (needed > static_cast<std::uint64_t>(limit)) {
        return false;
    }
    frames = static_cast<std::int32_t>(needed);
    return true;
}

// Takes up changed target levels and says whether a ramp runs in this segment.
void UpdateRamp(Voice& voice, const MixSettings& settings) noexcept {
    if (voice.rampRemaining != 0 && voice.volumeLeft == voice.seenVolumeLeft &&
        voice.volumeRight == voice.seenVolumeRight) {
        return;
    }
    voice.seenVolumeLeft = voice.volumeLeft;
    voice.seenVolumeRight = voice.volumeRight;
    if (voice.volumeLeft == voice.appliedVolumeLeft && voice.volumeRight == voice.appliedVolumeRight) {
        voice.rampRemaining = 0;
        return;
    }
    const float unit = LevelUnit(voice);
    voice.rampStepLeft = RampStep(voice.volumeLeft, voice.appliedVolumeLeft, unit, settings.rampReciprocal);
    voice.rampStepRight = RampStep(voice.volumeRight, voice.appliedVolumeRight, unit, settings.rampReciprocal);
    voice.rampRemaining = static_cast<std::uint32_t>(settings.rampLength);
}

void StopVoice(Voice& voice) noexcept {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

// Forward loop: back by the loop length at least once, then as often as the position is still
// at or past the end; done as one subtraction of a multiple.
[[nodiscard]] std::int64_t WrapForward(std::int64_t position, std::int64_t end, std::int64_t loopLength) noexcept {
    std::int64_t whole = (position >> 32) - loopLength;
    if (whole >= end) {
        whole -= ((whole - end) / loopLength + 1) * loopLength;
    }
    return whole * oneFrame + (position & (oneFrame - 1));
}

// Back-and-forth loop: mirrors the position at the boundary it reached, and again at the other
// one until it lies inside the loop. Each mirror is p -> 2 x boundary - p - 2^-32.
void Reflect(std::int64_t& position, Direction& direction, std::int64_t loopStart, std::int64_t end) noexcept {
    const std::int64_t start64 = loopStart * oneFrame;
    const std::int64_t end64 = end * oneFrame;
    const std::int64_t period = 2 * (end - loopStart) * oneFrame;
    // A mirror at one boundary and then the other moves the position by exactly two loop lengths,
    // so far-out positions are first brought within one period.
    if (direction == Direction::Backward) {
        if (start64 - position > period) {
            position = start64 - (start64 - position) % period;
        }
    } else if (position - end64 > period) {
        position = end64 + (position - end64) % period;
    }
    bool atEnd = direction != Direction::Backward;
    for (;;) {
        if (atEnd) {
            position = 2 * end64 - position - oneUnit;
            direction = Direction::Backward;
            if ((position >> 32) >= loopStart) {
                return;
            }
        } else {
            position = 2 * start64 - position - oneUnit;
            direction = Direction::Forward;
            if ((position >> 32) < end) {
                return;
            }
        }
        atEnd = !atEnd;
    }
}

}  // namespace

void MixVoice(Voice& voice, StereoOut out, std::int32_t frameCount, const MixSettings& settings) noexcept {
    std::int32_t remaining = frameCount;
    while (remaining > 0 && voice.sample != nullptr) {
        const Sample& sample = *voice.sample;
        const std::int64_t loopStart = sample.loopStart;
        const std::int64_t end = loopStart + static_cast<std::int64_t>(sample.loopLength);
        const std::int16_t* data = sample.data.get();
        if (end > maximumSampleEnd || (data == nullptr && end > 0)) {
            StopVoice(voice);
            return;
        }
        // Unsigned 32.32 as the replay wrote it; limited before it is used as a signed number.
        const std::uint64_t rawStep = static_cast<std::uint64_t>(static_cast<std::uint32_t>(voice.step)) << 32 |
                                      static_cast<std::uint64_t>(voice.stepFraction);
        const std::int64_t step = rawStep < static_cast<std::uint64_t>(minimumStep) ? minimumStep
                                  : rawStep > static_cast<std::uint64_t>(maximumStep)
                                      ? maximumStep
                                      : static_cast<std::int64_t>(rawStep);
        const bool backward = voice.direction == Direction::Backward;
        std::int64_t position = static_cast<std::int64_t>(voice.position) * oneFrame +
                                static_cast<std::int64_t>(voice.positionFraction);
        // Moving back, the position starts at most a fraction of a frame past the end (a mirror
        // of a segment that stopped just short of it); anything further is not ours to read.
        if (backward && (position >> 32) > end) {
            position = end * oneFrame;
        }
        // Moving forward, it is at most a hair below frame 0 (a wrap of a loop that starts there).
        if (!backward && position < -oneFrame) {
            position = 0;
        }

        // 1. Segment length: up to the boundary ahead, if it lies within reach.
        std::int32_t frames = remaining < maximumSegmentFrames ? remaining : maximumSegmentFrames;
        const std::int64_t distance = backward ? position - loopStart * oneFrame : end * oneFrame - position;
        bool boundary = FramesToBoundary(distance, step, frames, frames);
        const std::int32_t full = frames;

        // 2. Volume ramp.
        UpdateRamp(voice, settings);
        Levels levels;
        levels.ramping = voice.rampRemaining != 0;
        levels.left = static_cast<double>(static_cast<float>(voice.appliedVolumeLeft) * LevelUnit(voice));
        levels.right = static_cast<double>(static_cast<float>(voice.appliedVolumeRight) * LevelUnit(voice));
        if (levels.ramping) {
            levels.stepLeft = static_cast<double>(voice.rampStepLeft);
            levels.stepRight = static_cast<double>(voice.rampStepRight);
            if (voice.rampRemaining < static_cast<std::uint32_t>(frames)) {
                frames = static_cast<std::int32_t>(voice.rampRemaining);
            }
        }

        // 3. Mix.
        position = MixSegment(out, frames, data, position, step, backward, backward && loopStart == 0, levels,
                              settings.loops);
        out = Skip(out, frames);
        remaining -= frames;

        // 4. Ramp bookkeeping; a ramp that ran out before the boundary just starts a new segment.
        if (levels.ramping) {
            voice.appliedVolumeLeft = LevelFromFactor(levels.left, FullLevel(voice));
            voice.appliedVolumeRight = LevelFromFactor(levels.right, FullLevel(voice));
            voice.rampRemaining -= static_cast<std::uint32_t>(frames);
            if (frames < full) {
                boundary = false;
            }
        }

        // 5. At the boundary the loop type decides how the voice goes on.
        if (boundary) {
            const auto loopType = sample.loopType;
            const std::int64_t loopLength = end - loopStart;
            if (loopType == LoopType::LoopForward && loopLength > 0) {
                position = WrapForward(position, end, loopLength);
            } else if (loopType == LoopType::LoopPingPong && loopLength > 0) {
                Reflect(position, voice.direction, loopStart, end);
            } else {
                StopVoice(voice);
                return;
            }
        }
        voice.position = static_cast<std::int32_t>(position >> 32);
        voice.positionFraction = static_cast<std::uint32_t>(position & (oneFrame - 1));
    }
}

}  // namespace mixer
