/*
 * Parses the object definition resource into a scene through a one-byte-at-a-time reader. NextChar
 * skips blanks and comments, ReadNumber builds signed numbers from it, and ReadObjects, ReadObject
 * and ReadPolygon follow the grammar. Every count is checked before its array is allocated, and
 * every corner index is checked against the object's vertex count. Arrays are stored into the
 * scene as soon as they are allocated, so a failure partway leaves a partly filled scene;
 * ReadScene clears it. Open must succeed before anything is read.
 */
#include "engine3d/ObjectFile.h"

#include <algorithm>
#include <new>

namespace engine3d {
namespace {

constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t commentStart = '*';

bool IsBlank(std::uint8_t byte) { return byte == ' ' || (byte >= 9 && byte <= 13); }

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

int ObjectFile::Open(const platform::Resources& resources, std::string_view name, std::string_view type) {
    // With nothrow a failed allocation yields null, and Open then reports 0 instead of throwing.
    stream.reset(new (std::nothrow) ResourceReader());
    return stream ? stream->Open(resources, name, type) : 0;
}

std::uint8_t ObjectFile::NextChar() {
    if (!stream) {
        return 0;
    }
    // A "*" discards bytes up to and including the next line feed, then the loop goes on. A
    // comment that runs to the end of the data ends at the AtEnd check.
    for (;;) {
        if (stream->AtEnd() != 0) {
            return 0;
        }
        std::uint8_t byte = 0;
        if (stream->Read(&byte, 1) == 0) {
            return 0;
        }
        if (IsBlank(byte)) {
            continue;
        }
        if (byte != commentStart) {
            return byte;
        }
        std::uint8_t skipped = 0;
        while (stream->Read(&skipped, 1) == 1 && skipped != lineFeed) {
        }
    }
}

std::int32_t ObjectFile::ReadNumber() {
    // Blanks are skipped even between digits, so "1 2," reads as 12. The separator after the last
    // digit is consumed: "-12,7," gives -12 and then 7.
    std::uint8_t ch = NextChar();
    bool negative = false;
    if (ch == '-') {
        negative = true;
        ch = NextChar();
    }
    // Unsigned so that an overlong number wraps instead of overflowing.
    std::uint32_t value = 0;
    while (IsDigit(ch)) {
        value = value * 10u + static_cast<std::uint32_t>(ch - '0');
        ch = NextChar();
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

bool ObjectFile::IsValidCount(std::int32_t count) const {
    // Every entry takes at least one byte of text, so a count above the byte size cannot be real.
    // The fixed cap keeps each array of a large file small (objects 160 bytes each: at most 10 MB).
    const std::int32_t limit = stream ? std::min(stream->Cursor().size, maxListEntries) : 0;
    return count >= 0 && count <= limit;
}

int ObjectFile::ReadPolygon(Polygon3D& polygon, std::int32_t vertexCount) {
    const std::int32_t cornerCount = ReadNumber();
    // A polygon may not have more corners than its object has vertices, which also bounds this
    // allocation.
    if (cornerCount < 0 || cornerCount > vertexCount) {
        return -1;
    }
    polygon.corners = AllocateArray<std::int32_t>(cornerCount);
    // A count of 0 may give no array, so null means failure only for a positive count.
    if (cornerCount > 0 && !polygon.corners) {
        return -1;
    }
    // The count is stored only after the array exists, so it never exceeds the allocated size.
    polygon.cornerCount = cornerCount;
    for (std::int32_t i = 0; i < cornerCount; ++i) {
        const std::int32_t index = ReadNumber();
        if (index < 0 || index >= vertexCount) {
            return -1;
        }
        polygon.corners[static_cast<std::size_t>(i)] = index;
    }
    // Only the low byte is kept: a colour of 300 becomes 44.
    polygon.colour = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ReadNumber()) & 0xFFu);
    return 0;
}

int ObjectFile::ReadObject(Object3D& object) {
    const std::int32_t vertexCount = ReadNumber();
    if (!IsValidCount(vertexCount)) {
        return -1;
    }
    object.vertices = AllocateArray<Vertex3D>(vertexCount);
    if (vertexCount > 0 && !object.vertices) {
        return -1;
    }
    // The count is set before the vertices are filled, so Vertices() spans the new array.
    object.vertexCount = vertexCount;
    for (Vertex3D& vertex : object.Vertices()) {
        vertex.model.x = static_cast<double>(ReadNumber());
        vertex.model.y = static_cast<double>(ReadNumber());
        vertex.model.z = static_cast<double>(ReadNumber());
        vertex.model.w = 1.0;
    }

    const std::int32_t polygonCount = ReadNumber();
    if (!IsValidCount(polygonCount)) {
        return -1;
    }
    object.polygons = AllocateArray<Polygon3D>(polygonCount);
    if (polygonCount > 0 && !object.polygons) {
        return -1;
    }
    object.polygonCount = polygonCount;
    for (std::int32_t i = 0; i < polygonCount; ++i) {
        if (ReadPolygon(object.polygons[static_cast<std::size_t>(i)], vertexCount) != 0) {
            return -1;
        }
    }

    // Any non-zero value turns on back-face removal.
    object.backFaceRemoval = ReadNumber();
    return 0;
}

int ObjectFile::ReadObjects(Scene3D& scene) {
    const std::int32_t objectCount = ReadNumber();
    if (!IsValidCount(objectCount)) {
        return -1;
    }
    scene.objects = AllocateArray<Object3D>(objectCount);
    if (objectCount > 0 && !scene.objects) {
        return -1;
    }
    scene.objectCount = objectCount;
    for (Object3D& object : scene.Objects()) {
        if (ReadObject(object) != 0) {
            return -1;
        }
    }
    return 0;
}

int ObjectFile::ReadScene(Scene3D& scene, const platform::Resources& resources, std::string_view name,
                          std::string_view type) {
    // Starts from an empty scene, so a failed Open also leaves the scene empty.
    Clear(scene);
    if (Open(resources, name, type) == 0 || ReadObjects(scene) != 0) {
        // A half-read scene has counts that do not match its contents; drawing must see nothing.
        Clear(scene);
        return -1;
    }
    return 0;
}

}  // namespace engine3d
