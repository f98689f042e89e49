/*
 * Serves a found resource as a byte stream. It copies bytes from the resource's data at a cursor
 * position and advances the cursor. Open resets the cursor, so after a failed Open the size is 0:
 * Read returns 0 and AtEnd returns 1.
 */
#include "engine3d/ResourceReader.h"

#include <cstring>
#include <limits>

namespace engine3d {

int ResourceReader::Open(const platform::Resources& resources, std::string_view name, std::string_view type) {
    cursor = ResourceCursor{};
    const auto bytes = resources.Find(name, type);
    // Sizes above the int32 range are refused because the cursor's size and position are int32.
    if (!bytes || bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    cursor.size = static_cast<std::int32_t>(bytes->size());
    cursor.data = bytes->data();
    return 1;
}

std::int32_t ResourceReader::Read(std::uint8_t* destination, std::int32_t count) {
    const std::int32_t left = cursor.size - cursor.position;
    if (count <= 0 || destination == nullptr || left <= 0) {
        return 0;
    }
    // A short read at the end copies what is left: 10 bytes left and 16 asked gives 10.
    const std::int32_t copied = count < left ? count : left;
    std::memcpy(destination, cursor.data + cursor.position, static_cast<std::size_t>(copied));
    cursor.position += copied;
    return copied;
}

int ResourceReader::AtEnd() const { return cursor.position == cursor.size ? 1 : 0; }

}  // namespace engine3d
