#include "engine3d/TrigTables.h"

#include <cmath>

namespace engine3d {

std::array<float, tableDegrees> sinTable{};
std::array<float, tableDegrees> cosTable{};

void BuildTrigTables() {
    // The truncated pi is part of the look: the rotations are reproduced to the bit.
    constexpr double pi = 3.1415926535;
    for (int degree = 0; degree < tableDegrees; ++degree) {
        const double radians = static_cast<double>(degree) * pi * (1.0 / 180.0);
        sinTable[static_cast<std::size_t>(degree)] = static_cast<float>(std::sin(radians));
        cosTable[static_cast<std::size_t>(degree)] = static_cast<float>(std::cos(radians));
    }
}

}  // namespace engine3d
