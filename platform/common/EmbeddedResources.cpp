/*
 * Answers resource lookups from a table of entries viewed through a span, without copying the
 * table. Both Find overloads scan the entries in order and return the first whose type matches
 * case-insensitively and whose name, or number for unnamed entries, matches. LoadString goes
 * through the numbered Find and turns the found bytes into text.
 */
#include "platform/common/EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::common {
namespace {

// Equal length is checked first so std::equal never reads past the end of b; each char goes
// through unsigned char because toupper of a negative char is undefined.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::span<const std::uint8_t> BytesOf(const ResourceEntry& entry) {
    // An entry with no data still counts as found and gives an empty span, not nullopt.
    if (entry.data == nullptr) {
        return {};
    }
    return {entry.data, entry.size};
}

}  // namespace

EmbeddedResources::EmbeddedResources(std::span<const ResourceEntry> table) : entries(table) {}

std::optional<std::span<const std::uint8_t>> EmbeddedResources::Find(std::string_view name,
                                                                     std::string_view type) const {
    for (const ResourceEntry& entry : entries) {
        // Entries lacking a name or a type are passed over; a null name marks an entry that is
        // found only by number.
        if (entry.name != nullptr && entry.type != nullptr && SameText(entry.name, name) && SameText(entry.type, type)) {
            return BytesOf(entry);
        }
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> EmbeddedResources::Find(int number, std::string_view type) const {
    for (const ResourceEntry& entry : entries) {
        // Only unnamed entries match by number, so a named entry carrying the same number is never
        // returned here.
        if (entry.name == nullptr && entry.number == number && entry.type != nullptr && SameText(entry.type, type)) {
            return BytesOf(entry);
        }
    }
    return std::nullopt;
}

std::optional<std::string> EmbeddedResources::LoadString(int id) const {
    const auto bytes = Find(id, resourceType::string);
    if (!bytes) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(bytes->data());
    // Reading stops at the first NUL within the first maxStringLength bytes; e.g. a 600-byte entry
    // with no NUL gives 511 characters.
    const std::size_t available = std::min(bytes->size(), maxStringLength);
    // An empty span may carry a null pointer, which is not handed to memchr; such an entry gives
    // an empty string.
    const void* nul = text == nullptr ? nullptr : std::memchr(text, 0, available);
    const std::size_t length = nul == nullptr ? available : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    return std::string(text == nullptr ? "" : text, length);
}

}  // namespace platform::common
