// library/PlayerApi.cpp: the C interface of include/quillon/player.h over player::Song.
#include "quillon/player.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "mixer/Loops.h"
#include "mixer/MixSettings.h"
#include "player/Song.h"
#include "player/XmLoader.h"

// The opaque C handle owns the song, so quillon_player_free destroys it. Title and name pointers
// handed out by the getters come from the song's module and belong to this handle.
struct quillon_player {
    std::unique_ptr<player::Song> song;
};

namespace {

// Copies `reason` into the caller's buffer, cut to fit with its terminating zero.
void Report(char* error, std::size_t errorSize, const std::string& reason) {
    // A null buffer or a zero size means no message is wanted; returning here also keeps errorSize
    // - 1 below from wrapping to the largest size_t.
    if (error == nullptr || errorSize == 0) {
        return;
    }
    // This leaves room for the terminator: with errorSize 8 and a 20-character reason, 7
    // characters are copied and error[7] gets the zero.
    const std::size_t length = std::min(reason.size(), errorSize - 1);
    std::memcpy(error, reason.data(), length);
    error[length] = '\0';
}

// The cheap argument checks (rules, rate, data) run before any parsing. Each returns null with
// `reason` set; LoadModule and Song::Create write their own reasons.
[[nodiscard]] quillon_player* Load(const void* data, std::size_t size, int rate, int rules, std::string& reason) {
    if (rules != QUILLON_RULES_FT2 && rules != QUILLON_RULES_DESIGN) {
        reason = "unknown rules " + std::to_string(rules) + " (QUILLON_RULES_FT2 or QUILLON_RULES_DESIGN)";
        return nullptr;
    }
    // These are the same limits SettingsForRate uses (345..384000), checked here so the message
    // can name the range.
    if (rate < mixer::minimumMixRate || rate > mixer::maximumMixRate) {
        reason = "rate " + std::to_string(rate) + " outside " + std::to_string(mixer::minimumMixRate) + ".." +
                 std::to_string(mixer::maximumMixRate) + " frames per second";
        return nullptr;
    }
    if (data == nullptr || size == 0) {
        reason = "no module data";
        return nullptr;
    }
    player::ModulePtr module =
        player::LoadModule(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), nullptr, &reason);
    if (!module) {
        // Only this one LoadModule reason is reworded for callers passing bytes from memory; every
        // other reason passes through unchanged.
        if (reason == "cannot be opened") {
            reason = "too large for a module";  // the memory stream serves less than 2 GiB
        }
        return nullptr;
    }
    // Only the two accepted values get this far, so anything other than QUILLON_RULES_FT2 means
    // Design.
    const player::RuleSet ruleSet = rules == QUILLON_RULES_FT2 ? player::RuleSet::Ft2 : player::RuleSet::Design;
    std::unique_ptr<player::Song> song =
        player::Song::Create(std::move(module), player::SongOptions{rate, ruleSet, 1}, &reason);
    if (!song) {
        return nullptr;
    }
    // The nothrow form turns an allocation failure into a null result with a reason. If the
    // allocation fails, the new object is never built, so `song` keeps the song and frees it on
    // return.
    auto* made = new (std::nothrow) quillon_player{std::move(song)};
    if (made == nullptr) {
        reason = "out of memory";
    }
    return made;
}

[[nodiscard]] const player::Instrument* InstrumentAt(const quillon_player* player, int instrument) {
    if (player == nullptr || instrument < 0) {
        return nullptr;
    }
    const player::Module& module = player->song->GetModule();
    // The count field and the vector length are separate values, so the index must be below both.
    if (instrument >= module.instrumentCount || static_cast<std::size_t>(instrument) >= module.instruments.size()) {
        return nullptr;
    }
    return &module.instruments[static_cast<std::size_t>(instrument)];
}

}  // namespace

extern "C" {

const char* quillon_player_version(void) { return QUILLON_PLAYER_VERSION; }

quillon_player* quillon_player_load(const void* data, size_t size, int rate, int rules, char* error,
                                    size_t error_size) {
    std::string reason;
    quillon_player* player = nullptr;
    // Nothing may leave through a C interface: a name or a reason that cannot be allocated ends
    // the load instead.
    try {
        player = Load(data, size, rate, rules, reason);
    } catch (...) {
        reason = "out of memory";
    }
    if (player == nullptr) {
        // A failure that wrote no reason still gets a generic text, so a buffer with room always
        // receives a message.
        Report(error, error_size, reason.empty() ? "not a usable module" : reason);
    }
    return player;
}

size_t quillon_player_render(quillon_player* player, int16_t* stereo, size_t frames) {
    // A null handle yields 0 frames, the same value the example's loop takes as the end of the
    // song.
    return player != nullptr ? player->song->Render(stereo, frames) : 0;
}

void quillon_player_set_loops(quillon_player* player, int loops) {
    // A negative count is ignored and the previous setting stays in place.
    if (player != nullptr && loops >= 0) {
        player->song->SetLoops(loops);
    }
}

int quillon_player_position(const quillon_player* player, int* order, int* row) {
    // A null handle returns -1 without touching either out-pointer. Either pointer may itself be
    // null to skip that value.
    if (player == nullptr) {
        return -1;
    }
    const player::RowMark position = player->song->Position();
    if (order != nullptr) {
        *order = position.order;
    }
    if (row != nullptr) {
        *row = position.row;
    }
    return 0;
}

int quillon_player_seek(quillon_player* player, int order) {
    // A null handle and a false result from Seek both give -1; 0 means the seek succeeded.
    return player != nullptr && player->song->Seek(order) ? 0 : -1;
}

int quillon_player_tempo(const quillon_player* player, int* speed, int* bpm) {
    if (player == nullptr) {
        return -1;
    }
    const player::Module& module = player->song->GetModule();
    // Speed and bpm are read straight from the fields of the module that GetModule returns.
    if (speed != nullptr) {
        *speed = module.speed;
    }
    if (bpm != nullptr) {
        *bpm = module.bpm;
    }
    return 0;
}

int64_t quillon_player_length(quillon_player* player) { return player != nullptr ? player->song->Length() : -1; }

int64_t quillon_player_order_start(quillon_player* player, int order) {
    return player != nullptr ? player->song->OrderStart(order) : -1;
}

const char* quillon_player_title(const quillon_player* player) {
    // A null handle gets an empty literal rather than null, so the result can always be printed.
    return player != nullptr ? player->song->GetModule().title.c_str() : "";
}

const char* quillon_player_mixer_loops(const quillon_player* player) {
    return player != nullptr ? mixer::LoopsName(player->song->GetMixer().Loops()) : "";
}

int quillon_player_order_pattern(const quillon_player* player, int order) {
    // The order is bounded by songLength, and the result is the pattern number stored in that
    // order slot.
    if (player == nullptr || order < 0 || order >= player->song->GetModule().songLength) {
        return -1;
    }
    return player->song->GetModule().orders[static_cast<std::size_t>(order)];
}

int quillon_player_linear_frequencies(const quillon_player* player) {
    if (player == nullptr) {
        return -1;
    }
    // The result is 1 when linearFrequencyFlag is set in moduleFlags, 0 when it is clear, and -1
    // for a null handle.
    return (player->song->GetModule().moduleFlags & player::linearFrequencyFlag) != 0 ? 1 : 0;
}

int quillon_player_orders(const quillon_player* player) {
    return player != nullptr ? player->song->GetModule().songLength : 0;
}

int quillon_player_channels(const quillon_player* player) {
    return player != nullptr ? player->song->GetModule().storedChannelCount : 0;
}

int quillon_player_patterns(const quillon_player* player) {
    return player != nullptr ? player->song->GetModule().storedPatternCount : 0;
}

int quillon_player_instruments(const quillon_player* player) {
    return player != nullptr ? player->song->GetModule().instrumentCount : 0;
}

int quillon_player_samples(const quillon_player* player) {
    int samples = 0;
    // The loop sums sampleCount over every instrument index. A null handle gives 0, because
    // quillon_player_instruments returns 0 and the loop never runs.
    for (int i = 0; i < quillon_player_instruments(player); ++i) {
        samples += quillon_player_instrument_samples(player, i);
    }
    return samples;
}

const char* quillon_player_instrument_name(const quillon_player* player, int instrument) {
    const player::Instrument* found = InstrumentAt(player, instrument);
    // Unlike the title, a bad handle or index yields null here rather than an empty string.
    return found != nullptr ? found->name.c_str() : nullptr;
}

int quillon_player_instrument_samples(const quillon_player* player, int instrument) {
    const player::Instrument* found = InstrumentAt(player, instrument);
    return found != nullptr ? found->sampleCount : 0;
}

const char* quillon_player_sample_name(const quillon_player* player, int instrument, int sample) {
    const player::Instrument* found = InstrumentAt(player, instrument);
    // The sample index is bounded by the instrument's sampleCount, not by the length of
    // sampleNames.
    if (found == nullptr || sample < 0 || sample >= found->sampleCount) {
        return nullptr;
    }
    return found->sampleNames[static_cast<std::size_t>(sample)].c_str();
}

// Deleting a null pointer does nothing, so freeing a null handle is allowed.
void quillon_player_free(quillon_player* player) { delete player; }

}  // extern "C"
