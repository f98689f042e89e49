// player/Replay.h: plays a Module: order, pattern, row and tick sequencing, notes, instruments,
// key-off and the voice update.
#pragma once
#include <array>
#include <cstdint>

#include "mixer/Mixer.h"
#include "mixer/Voice.h"
#include "player/Channel.h"
#include "player/Ft2Rules.h"
#include "player/Module.h"
#include "player/Pitch.h"

namespace player {

// The last pitch worked out for a voice, with everything it was worked out from: most ticks
// ask again for the pitch of the tick before, and the power and the divisions are then skipped.
struct PitchMemory {
    bool known = false;
    bool linear = false;
    std::int32_t period = 0;
    std::int32_t periodOffset = 0;
    std::int32_t mixRate = 0;
    std::int32_t frequency = 0;
    Step step;
};

// Everything the replay of one song keeps besides the Module's position fields and the voices.
// StartReplay writes it; after that only the thread that renders the song touches it.
struct ReplayState {
    std::array<Channel, maxChannels> channels{};  // channel k drives voices[k]
    // The same for a song played by FastTracker 2's rules.
    std::array<Ft2Channel, maxChannels> ft2Channels{};
    Ft2Song ft2Song;
    mixer::Voice* voices = nullptr;  // the song's voices 0..maxChannels-1, bound by StartReplay
    std::array<PitchMemory, maxChannels> pitchMemories{};  // of voices 0..maxChannels-1
};

// No envelopes, no fade-out, no vibrato; used with emptySample for a missing instrument.
extern const Instrument emptyInstrument;

// What a channel plays on this tick: its instrument and the sample the keymap gives for its note.
struct ChannelSound {
    const Instrument& instrument;
    const Sample& sample;
};
[[nodiscard]] ChannelSound LookUpSound(const Module& module, const Channel& channel) noexcept;

// The pattern at the current order position; null when the position or the order entry lies
// outside the song (such a pattern plays as empty rows).
[[nodiscard]] const Pattern* CurrentPattern(const Module& module) noexcept;
// The channels the replay drives: channelCount, within 0..maxChannels.
[[nodiscard]] int ActiveChannelCount(const Module& module) noexcept;

// Playback start: the mixer's rate into the module, position to order 0, row 0, tick 0, a tick
// due at once, default speed and tempo, global volume from the module; channels
// 0..channelCount-1 zeroed and bound to the mixer's voices; the song then plays by module.rules.
void StartReplay(Module& module, ReplayState& replay, mixer::Mixer& mixer) noexcept;

// One tick: row tick (tick 0) or effect tick; then advances `tick`. What runs when the module
// has no tickHandler.
void ReplayTick(Module& module, ReplayState& replay) noexcept;

// Sets `bpm` and `samplesPerTick` (frames per tick at module.mixRate, at least 1): 882 at
// 125 BPM and 44100 Hz. A tempo below 1 BPM plays at the format's default of 125.
void SetTempo(Module& module, int bpm) noexcept;

// Tick 0 of a row for every channel: notes, instruments, volume column, envelopes, effects.
void ProcessRow(Module& module, ReplayState& replay) noexcept;
// Every other tick of the row, for every channel: envelopes, effect slides, vibrato.
void ProcessTick(Module& module, ReplayState& replay) noexcept;

// Resets volume, panning, envelopes, fade-out and vibrato from `sample`; does not restart it.
void TriggerInstrument(Channel& channel, const Sample& sample) noexcept;

// Writes what the channel's flags request into its voice: note start, volume, panning, pitch
// (through `memory`, the voice's pitch memory), stop. Left and right levels: volumeLeft =
// (255 - panning) x volume / 255, volumeRight = volume x panning / 255, so panning 0 is hard left.
void UpdateVoice(Channel& channel, const Sample& sample, const Module& module, PitchMemory& memory) noexcept;

}  // namespace player
