// mixer/WideRun.h: what the four-wide and the eight-wide loops share around their passes: the
// first frame of a run mixed alone, the levels of a ramp worked out ahead of the passes, and the
// frames after the last whole pass. Plain inline code, so it takes the target of the loop it is
// inlined into.
#pragma once
#include <cstdint>

#include "mixer/PortableLoops.h"

namespace mixer {

// The levels of a ramp are summed frame by frame, a chain of double additions, in the portable
// loops. Every one of those sums is exact: a segment's first level is a single-precision number
// of at most about 1 (a level byte or word times its unit), and a step is one too, of at least
// 2^-27 in magnitude (one level unit of 1/65535 over the longest ramp, 1114 frames at 384000 Hz),
// so every sum is a multiple of 2^-50 below 2 in magnitude, which a double holds exactly. So the
// k-th level is exactly the first plus k steps, and the wide loops work the levels out that way,
// this many frames ahead of each wide pass, with no chain of additions to wait for.
constexpr std::int32_t rampChunkFrames = 64;

// A run of frames in the wide loops between its first frame and its tail.
struct WideRun {
    StereoOut out{};             // the next frame's output values
    std::int64_t position = 0;   // 32.32, of the next frame
    std::int64_t delta = 0;      // the advance of each frame after the first
    double left = 0.0;           // levels of the next frame
    double right = 0.0;
    std::int32_t framesLeft = 0;  // frames not yet mixed
};

// Mixes frame 0 of `frames` (at least one) alone: its advance is the one that may clear a low bit
// the step does not have. After it each advance is SteadyAdvance, so the positions of a pass are
// an arithmetic sequence.
template <bool backward, bool ramping>
[[nodiscard]] inline WideRun StartWideRun(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                          std::int64_t position, std::int64_t step, const Levels& levels) noexcept {
    WideRun run;
    run.left = levels.left;
    run.right = levels.right;
    AddFrame(out, Interpolate<false>(data, position), StereoLevels(run.left, run.right));
    if constexpr (ramping) {
        run.left += levels.stepLeft;
        run.right += levels.stepRight;
    }
    run.position = Advance<backward>(position, step);
    run.out = Skip(out, 1);
    run.delta = SteadyAdvance(step, backward);
    run.framesLeft = frames - 1;
    return run;
}

// The levels of the run's next `count` frames (at most rampChunkFrames), each times `factor` (a
// power of two, which moves no rounding), into `left` and `right`; the run's levels move on past
// them.
inline void TakeRampLevels(WideRun& run, const Levels& levels, std::int32_t count, double factor, double* left,
                           double* right) noexcept {
    for (std::int32_t k = 0; k < count; ++k) {
        const auto steps = static_cast<double>(k);
        left[k] = (run.left + steps * levels.stepLeft) * factor;
        right[k] = (run.right + steps * levels.stepRight) * factor;
    }
    run.left += static_cast<double>(count) * levels.stepLeft;
    run.right += static_cast<double>(count) * levels.stepRight;
}

// Mixes the frames the passes left, one by one; returns the position after the run and, for a
// ramp, leaves in `levels` the levels reached.
template <bool backward, bool ramping>
[[nodiscard]] inline std::int64_t FinishWideRun(WideRun& run, const std::int16_t* data, std::int64_t step,
                                                Levels& levels) noexcept {
    double l = run.left;
    double r = run.right;
    std::int64_t position = run.position;
    StereoOut out = run.out;
    for (std::int32_t left = run.framesLeft; left > 0; --left) {
        AddFrame(out, Interpolate<false>(data, position), StereoLevels(l, r));
        if constexpr (ramping) {
            l += levels.stepLeft;
            r += levels.stepRight;
        }
        position = Advance<backward>(position, step);
        out = Skip(out, 1);
    }
    if constexpr (ramping) {
        levels.left = l;
        levels.right = r;
    }
    return position;
}

}  // namespace mixer
