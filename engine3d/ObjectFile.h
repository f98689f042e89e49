// engine3d/ObjectFile.h: reads the object definition file (signed decimal numbers with comments) into a scene.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine3d/ResourceReader.h"
#include "engine3d/Scene3D.h"
#include "platform/Resources.h"

namespace engine3d {

// Most objects, vertices of an object, or polygons of an object a file may declare; a larger count
// is refused like a negative one.
constexpr std::int32_t maxListEntries = 65536;

// The file is a stream of numbers, each closed by a separator (any byte that is not a blank, a digit
// or "*"); "*" starts a comment up to and including the next line feed. Grammar: object count; per
// object: vertex count V, V triples x y z, polygon count P, P times (corner count K, K vertex indices,
// colour), back-face flag.
class ObjectFile {
public:
    virtual ~ObjectFile() = default;

    // Starts reading the resource from its first byte; 1 on success, 0 when it is missing.
    [[nodiscard]] int Open(const platform::Resources& resources, std::string_view name, std::string_view type);
    // The next byte that is neither a blank nor inside a comment; 0 at the end of the data.
    [[nodiscard]] std::uint8_t NextChar();
    // Optional "-", then digits until the first other character, which is consumed. Blanks and comments
    // between the characters are skipped; no digits read as 0; the value wraps modulo 2^32.
    [[nodiscard]] std::int32_t ReadNumber();
    // One object; 0 on success, -1 when a count or index is out of range (a count above
    // maxListEntries or the file's byte size included) or memory runs out.
    [[nodiscard]] int ReadObject(Object3D& object);
    // Opens the resource and reads the whole scene: 0 on success; -1 on any failure, leaving the scene
    // empty (count 0, no arrays).
    [[nodiscard]] int ReadScene(Scene3D& scene, const platform::Resources& resources, std::string_view name,
                                std::string_view type);

private:
    [[nodiscard]] bool IsValidCount(std::int32_t count) const;
    [[nodiscard]] int ReadPolygon(Polygon3D& polygon, std::int32_t vertexCount);
    [[nodiscard]] int ReadObjects(Scene3D& scene);

    std::unique_ptr<ResourceReader> stream;
};

}  // namespace engine3d
