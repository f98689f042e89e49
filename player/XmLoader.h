// player/XmLoader.h: turns an XM (Extended Module) file, read through stream callbacks or from
// memory, into a Module.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "player/Module.h"
#include "player/StreamCallbacks.h"

namespace player {

using ModulePtr = std::unique_ptr<Module>;

// Null on failure; `reason`, when given, then says why in a short lower-case phrase
// ("not an XM module", "pattern 3 is larger than the file"). `name` is handed to the callbacks'
// open. Any thread; loads of different modules may run at the same time.
[[nodiscard]] ModulePtr LoadModule(const StreamCallbacks& callbacks, const char* name, SampleDataHook hook,
                                   std::string* reason = nullptr);
// The same from bytes in memory, which are needed only during the call.
[[nodiscard]] ModulePtr LoadModule(std::span<const std::uint8_t> bytes, SampleDataHook hook = nullptr,
                                   std::string* reason = nullptr);

// Reads the whole module from `stream` into a freshly constructed `module`; false with `reason`
// set when the file is refused. Exposed for tests; LoadModule is the normal entry.
[[nodiscard]] bool ParseXm(Module& module, ModuleStream& stream, std::string* reason);

}  // namespace player
