// player/XmLoader.h: turns an XM (Extended Module) file, read through the installed stream
// callbacks, into a Module; and releases it safely while playback may be running.
#pragma once
#include <memory>
#include <string>

#include "player/Module.h"
#include "player/StreamCallbacks.h"

namespace player {

// Installed by the wave output so that releasing a module can first stop its playback, without
// the player depending on the wave output. Either may be null.
struct PlaybackHooks {
    void (*waitWhileFilling)() = nullptr;      // returns once the audio thread is outside a block fill
    void (*stopPlayback)(Module& module) = nullptr;  // stops playback (and the audio thread) of `module`
};
void SetPlaybackHooks(const PlaybackHooks& hooks);

// Destroying a module first runs the playback hooks, so the audio thread never sees freed memory.
struct ModuleDeleter {
    void operator()(Module* module) const noexcept;
};
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

// Null on failure; `reason`, when given, then says why in a short lower-case phrase
// ("not an XM module", "pattern 3 is larger than the file"). Window thread.
[[nodiscard]] ModulePtr LoadModule(const char* name, SampleDataHook hook, std::string* reason = nullptr);

// False for null. Otherwise waits while a block fill runs, stops playback, releases everything
// and leaves `module` null.
bool FreeModule(ModulePtr& module);

// Reads the whole module from `stream` into a freshly constructed `module`; false with `reason`
// set when the file is refused. Exposed for tests; LoadModule is the normal entry.
[[nodiscard]] bool ParseXm(Module& module, ModuleStream& stream, std::string* reason);

}  // namespace player
