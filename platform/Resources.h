// platform/Resources.h: the program's own resources, found by name or number and type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One embedded resource; identified by `name` or, when that is null, by `number`.
struct ResourceEntry {
    const char* name;
    int number;
    const char* type;  // "XM", "DAT", "BITMAP", "STRING", "ICON"
    const std::uint8_t* data;
    std::size_t size;
};

namespace resourceType {
constexpr std::string_view bitmap = "BITMAP";
constexpr std::string_view string = "STRING";
constexpr std::string_view icon = "ICON";
}  // namespace resourceType

class Resources {
public:
    virtual ~Resources() = default;
    // The resource's bytes, which stay valid for the life of the process; empty when there is none.
    virtual std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const = 0;
    virtual std::optional<std::span<const std::uint8_t>> Find(int number, std::string_view type) const = 0;
    // String `id` of the string table; empty when there is none.
    virtual std::optional<std::string> LoadString(int id) const = 0;
};

}  // namespace platform
