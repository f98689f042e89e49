// engine3d/TrigTables.h: sine and cosine of whole degrees 0..359, built once at set-up.
#pragma once
#include <array>

namespace engine3d {

constexpr int tableDegrees = 360;

// Single-precision results of double-precision sin/cos, with pi taken as 3.1415926535,
// so the entries at 90, 180 and 270 degrees are small non-zero numbers, not exact zeros.
extern std::array<float, tableDegrees> sinTable;
extern std::array<float, tableDegrees> cosTable;

// Fills both tables; call before the first Rotate. Idempotent.
void BuildTrigTables();

}  // namespace engine3d
