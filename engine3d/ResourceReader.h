// engine3d/ResourceReader.h: reads the bytes of one of the program's own resources in order.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/Resources.h"

namespace engine3d {

// Read position over a resource's bytes, which stay valid for the life of the process.
struct ResourceCursor {
    std::int32_t size = 0;      // bytes in the resource
    std::int32_t position = 0;  // next byte to read, 0..size
    const std::uint8_t* data = nullptr;
};

class ResourceReader {
public:
    virtual ~ResourceReader() = default;

    // 1 when the resource exists (and fits a 32-bit size), with the position at its start; else 0,
    // leaving an empty cursor behind.
    [[nodiscard]] int Open(const platform::Resources& resources, std::string_view name, std::string_view type);
    // Copies min(count, bytes left) bytes to `destination` and returns that number; count <= 0 reads nothing.
    [[nodiscard]] std::int32_t Read(std::uint8_t* destination, std::int32_t count);
    // 1 exactly when every byte has been read.
    [[nodiscard]] int AtEnd() const;
    [[nodiscard]] const ResourceCursor& Cursor() const { return cursor; }

private:
    ResourceCursor cursor;
};

}  // namespace engine3d
