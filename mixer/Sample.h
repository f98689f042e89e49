// mixer/Sample.h: one sample as the mixer plays it: signed 16-bit frames plus a loop guard.
#pragma once
#include <cstdint>
#include <memory>

namespace mixer {

// How a sample repeats. An all-zero record (emptySample) has no loop type at all (value 0).
enum class LoopType : std::uint8_t {
    LoopNone = 1,
    LoopForward = 2,
    LoopPingPong = 4,
};

// Spare frames after the last frame of every sample buffer (32 bytes); the first of them holds
// the loop guard when the loop ends at the sample's end. The wide loops read 16 frames at once from
// any frame up to the sample's end.
constexpr std::uint32_t sampleGuardFrames = 16;

// After loading: `bits` is 16; `loopLength` > 0 unless `length` is 0; an unlooped sample has
// `loopStart` 0 and `loopLength` = `length`; loopStart + loopLength <= length; the frame at
// loopStart + loopLength is the loop guard (the frame the mixer interpolates towards at the loop end).
struct Sample {
    // length + sampleGuardFrames frames, zero beyond the sample; null when `length` is 0.
    std::unique_ptr<std::int16_t[]> data;
    std::uint32_t length = 0;      // frames
    std::uint32_t loopStart = 0;   // frames from the start
    std::uint32_t loopLength = 0;  // frames
    std::uint8_t volume = 0;       // 0..64
    std::int8_t finetune = 0;      // -128..127, 1/128 semitone
    std::int32_t panning = 0;      // 0..255, 128 = centre
    std::uint8_t bits = 0;         // 8 or 16 while loading, 16 afterwards
    LoopType loopType{};           // 0 only in emptySample
    std::int8_t relativeNote = 0;  // semitones added to the pattern note
};

// The silent sample of every unused instrument slot and of failed lookups: no data, length 0.
inline const Sample emptySample{};

}  // namespace mixer
