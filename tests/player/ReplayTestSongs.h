// tests/player/ReplayTestSongs.h: small songs built directly as player::Module for the replay,
// effect and envelope tests, and helpers that run them tick by tick through a test rig: a replay
// state and a mixer, made afresh by each Start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Mixer.h"
#include "mixer/Sample.h"
#include "mixer/Voice.h"
#include "player/Channel.h"
#include "player/Module.h"
#include "player/Replay.h"

namespace replaytest {

// A looped sample of `length` frames (forward loop over the whole sample).
inline void FillSample(player::Sample& sample, std::uint32_t length, std::uint8_t volume) {
    sample.data = std::make_unique<std::int16_t[]>(length + player::sampleGuardFrames);
    sample.length = length;
    sample.loopStart = 0;
    sample.loopLength = length;
    sample.volume = volume;
    sample.panning = 128;
    sample.bits = 16;
    sample.loopType = player::LoopType::LoopForward;
}

// A song of `channels` channels, one pattern per entry of `patternRows`, played in `orders`;
// linear frequencies, speed 6, 125 BPM, no instruments.
inline player::Module MakeSong(int channels, const std::vector<int>& patternRows,
                               const std::vector<std::uint8_t>& orders) {
    player::Module module;
    module.channelCount = channels;
    module.storedChannelCount = channels;
    module.songLength = static_cast<std::int32_t>(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        module.orders[i] = orders[i];
    }
    for (const int rows : patternRows) {
        player::Pattern pattern;
        pattern.rows = rows;
        if (rows > 0) {
            pattern.cells = std::make_unique<player::PatternCell[]>(static_cast<std::size_t>(rows * channels));
        }
        module.patterns.push_back(std::move(pattern));
    }
    module.patternSlots = static_cast<std::int32_t>(patternRows.size());
    module.usedPatternCount = module.patternSlots;
    module.moduleFlags = player::linearFrequencyFlag;
    module.defaultSpeed = 6;
    module.defaultBpm = 125;
    module.initialGlobalVolume = 64;
    return module;
}

inline void SetCell(player::Module& module, int pattern, int row, int channel, player::PatternCell cell) {
    const std::size_t index = static_cast<std::size_t>(row * module.storedChannelCount + channel);
    module.patterns[static_cast<std::size_t>(pattern)].cells[index] = cell;
}

// Adds an instrument with `sampleCount` samples of 1000 frames, sample 0 for every note;
// returns it so that the test can shape envelopes, keymap and samples.
inline player::Instrument& AddInstrument(player::Module& module, int sampleCount = 1, std::uint8_t volume = 64) {
    player::Instrument instrument;
    instrument.sampleCount = sampleCount;
    instrument.ownedSamples = std::make_unique<player::Sample[]>(static_cast<std::size_t>(sampleCount));
    for (int i = 0; i < sampleCount; ++i) {
        FillSample(instrument.ownedSamples[static_cast<std::size_t>(i)], 1000, volume);
        instrument.samples[static_cast<std::size_t>(i)] = &instrument.ownedSamples[static_cast<std::size_t>(i)];
    }
    module.instruments.push_back(std::move(instrument));
    module.instrumentCount = static_cast<std::int32_t>(module.instruments.size());
    return module.instruments.back();
}

inline player::Sample& SampleOf(player::Module& module, int instrument, int slot = 0) {
    return module.instruments[static_cast<std::size_t>(instrument)].ownedSamples[static_cast<std::size_t>(slot)];
}

// What a song keeps besides its module: the replay state and the mixer with its voices.
struct Rig {
    player::ReplayState replay;
    mixer::Mixer mixer;
};

// The rig of the test that runs; Start makes it afresh.
inline Rig& TestRig() {
    static Rig rig;
    return rig;
}

// A fresh rig at 44100 frames per second (voices as a device open leaves them), then the replay's
// playback start.
inline void Start(player::Module& module) {
    TestRig() = Rig{};
    player::StartReplay(module, TestRig().replay, TestRig().mixer);
}

// One tick, as the song runs it: the module's own tick handler when it has one.
inline void Tick(player::Module& module) {
    if (module.tickHandler != nullptr) {
        module.tickHandler(module, TestRig().replay);
    } else {
        player::ReplayTick(module, TestRig().replay);
    }
}

inline void RunTicks(player::Module& module, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        Tick(module);
    }
}

inline player::Channel& ChannelAt(int k) {
    return TestRig().replay.channels[static_cast<std::size_t>(k)];
}

inline player::Ft2Channel& Ft2ChannelAt(int k) {
    return TestRig().replay.ft2Channels[static_cast<std::size_t>(k)];
}

inline mixer::Voice& VoiceAt(int k) {
    return TestRig().mixer.VoiceAt(k);
}

// Cell builders: note 1..96 (49 = note index 48), instrument 1..128.
inline player::PatternCell Note(std::uint8_t note, std::uint8_t instrument = 0) {
    return player::PatternCell{note, instrument, 0, 0, 0};
}

inline player::PatternCell Command(std::uint8_t effect, std::uint8_t param, std::uint8_t note = 0,
                                   std::uint8_t instrument = 0) {
    return player::PatternCell{note, instrument, 0, effect, param};
}

inline player::PatternCell VolumeCommand(std::uint8_t volume, std::uint8_t note = 0, std::uint8_t instrument = 0) {
    return player::PatternCell{note, instrument, volume, 0, 0};
}

constexpr std::uint8_t middleNote = 49;  // note index 48: linear period 4608, Amiga period 1712

}  // namespace replaytest
