// bench/BenchModules.h: where the benchmark modules are found.
#pragma once
#include <string>

namespace bench {

// The folder holding stress32.xm and typical8.xm: --modules=DIR if given, else the repository's
// ../shared/bench.
[[nodiscard]] const std::string& ModuleFolder();
void SetModuleFolder(const std::string& folder);

}  // namespace bench
