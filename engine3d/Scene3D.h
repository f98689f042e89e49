// engine3d/Scene3D.h: the objects of the object definition file: vertices, polygons, flags.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "engine3d/Matrix4.h"

namespace engine3d {

// A new array of `count` value-initialised elements, or null when count <= 0 or memory runs out.
template <typename T>
[[nodiscard]] std::unique_ptr<T[]> AllocateArray(std::int32_t count) {
    if (count <= 0) {
        return nullptr;
    }
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]());
}

struct Polygon3D {
    std::unique_ptr<std::int32_t[]> corners;  // indices into the object's vertices, in file order
    std::int32_t cornerCount = 0;
    std::uint8_t colour = 0;  // written byte-wise into the 16-bit pixels

    [[nodiscard]] std::span<const std::int32_t> Corners() const {
        return {corners.get(), corners ? static_cast<std::size_t>(cornerCount) : 0u};
    }
};

struct Object3D {
    std::unique_ptr<Vertex3D[]> vertices;
    std::int32_t vertexCount = 0;
    std::unique_ptr<Polygon3D[]> polygons;  // in drawing order
    std::int32_t polygonCount = 0;
    Matrix4 transform;                // built anew every frame
    std::int32_t backFaceRemoval = 0;  // non-zero: polygons turned away from the viewer are skipped

    [[nodiscard]] std::span<Vertex3D> Vertices() {
        return {vertices.get(), vertices ? static_cast<std::size_t>(vertexCount) : 0u};
    }
    [[nodiscard]] std::span<const Vertex3D> Vertices() const {
        return {vertices.get(), vertices ? static_cast<std::size_t>(vertexCount) : 0u};
    }
    [[nodiscard]] std::span<const Polygon3D> Polygons() const {
        return {polygons.get(), polygons ? static_cast<std::size_t>(polygonCount) : 0u};
    }
};

struct Scene3D {
    std::int32_t objectCount = 0;
    std::unique_ptr<Object3D[]> objects;  // in file order

    [[nodiscard]] std::span<Object3D> Objects() {
        return {objects.get(), objects ? static_cast<std::size_t>(objectCount) : 0u};
    }
    [[nodiscard]] std::span<const Object3D> Objects() const {
        return {objects.get(), objects ? static_cast<std::size_t>(objectCount) : 0u};
    }
};

// Frees every object and sets the count to 0: the state of a scene that holds nothing drawable.
inline void Clear(Scene3D& scene) {
    scene.objects.reset();
    scene.objectCount = 0;
}

}  // namespace engine3d
