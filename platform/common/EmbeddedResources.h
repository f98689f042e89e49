// platform/common/EmbeddedResources.h: the program's resources from a table of entries built into the program.
#pragma once
#include <span>

#include "platform/Resources.h"

namespace platform::common {

// Names and types compare case-insensitively. A string is the STRING entry of its number, read up
// to its first NUL and at most maxStringLength characters.
class EmbeddedResources : public Resources {
public:
    static constexpr std::size_t maxStringLength = 511;

    explicit EmbeddedResources(std::span<const ResourceEntry> entries);

    std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const override;
    std::optional<std::span<const std::uint8_t>> Find(int number, std::string_view type) const override;
    std::optional<std::string> LoadString(int id) const override;

private:
    std::span<const ResourceEntry> entries;
};

}  // namespace platform::common
