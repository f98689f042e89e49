#include "engine3d/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>

namespace engine3d {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the fill addresses the low byte of a pixel as its first byte");

// The buffer as bytes; a write outside it is dropped rather than trusted to the polygon's shape.
class ByteCanvas {
public:
    ByteCanvas(std::uint16_t* pixels, int rowLength, int height)
        : bytes(reinterpret_cast<std::uint8_t*>(pixels)),
          size(2 * static_cast<std::int64_t>(rowLength) * static_cast<std::int64_t>(height)) {}

    void Write(std::int64_t position, std::uint8_t value) const {
        if (position >= 0 && position < size) {
            bytes[position] = value;
        }
    }
    // Both ends included.
    void WriteRange(std::int64_t first, std::int64_t last, std::uint8_t value) const {
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, size - 1);
        if (first <= last) {
            std::memset(bytes + first, value, static_cast<std::size_t>(last - first + 1));
        }
    }

private:
    std::uint8_t* bytes;
    std::int64_t size;
};

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// One side of the polygon, walked one row at a time from its current point towards its end corner.
struct Edge {
    int endCorner = 0;
    std::int64_t x = 0;         // current pixel column
    std::int64_t position = 0;  // byte offset of the current pixel's low byte
    std::int64_t error = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t step = 1;  // +1 or -1 column
    std::int64_t count = 0;  // steps left: columns when x-major, rows when y-major
    bool xMajor = false;
};

std::int64_t Truncate(double value) { return static_cast<std::int64_t>(value); }

std::int64_t Magnitude(std::int64_t value) { return value < 0 ? -value : value; }

void StartEdge(Edge& edge, Point end, std::int64_t row, std::int64_t rowLength) {
    edge.position = 2 * (edge.x + rowLength * row);
    edge.error = 0;
    const std::int64_t deltaX = end.x - edge.x;
    edge.dx = Magnitude(deltaX);
    edge.step = deltaX < 0 ? -1 : 1;
    edge.dy = Magnitude(end.y - row);
    edge.xMajor = edge.dx > edge.dy;
    edge.count = edge.xMajor ? edge.dx : edge.dy;
}

// Moves the edge down one row. An x-major edge writes the low byte of each pixel it passes on the way.
void StepEdge(Edge& edge, const ByteCanvas& canvas, std::uint8_t colour) {
    if (edge.xMajor) {
        if (edge.error < edge.dx) {
            while (edge.count != 0) {
                --edge.count;
                edge.x += edge.step;
                edge.position += 2 * edge.step;
                edge.error += edge.dy;
                if (edge.error >= edge.dx) {
                    break;
                }
                canvas.Write(edge.position, colour);
            }
        }
        edge.error -= edge.dx;
        return;
    }
    edge.error += edge.dx;
    if (edge.error >= edge.dy) {
        edge.error -= edge.dy;
        edge.x += edge.step;
        edge.position += 2 * edge.step;
    }
    --edge.count;
}

bool CornersInsideBuffer(const Object3D& object, const Polygon3D& polygon, int rowLength, int height) {
    const std::span<const Vertex3D> vertices = object.Vertices();
    for (const std::int32_t index : polygon.Corners()) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            return false;
        }
        const Vertex3D& vertex = vertices[static_cast<std::size_t>(index)];
        if (!std::isfinite(vertex.screenX) || !std::isfinite(vertex.screenY)) {
            return false;
        }
        // Compared before truncation: -0.5 truncates to column 0 and is inside.
        if (!(vertex.screenX > -1.0 && vertex.screenX < static_cast<double>(rowLength)) ||
            !(vertex.screenY > -1.0 && vertex.screenY < static_cast<double>(height))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void TransformAll(Object3D& object) {
    for (Vertex3D& vertex : object.Vertices()) {
        TransformVertex(object.transform, vertex);
    }
    SetIdentity(object.transform);
}

void ProjectAll(Object3D& object, float distance, std::int32_t centreX, std::int32_t centreY) {
    const double d = static_cast<double>(distance);
    for (Vertex3D& vertex : object.Vertices()) {
        const double z = vertex.transformed.z;
        if (!(z < viewerZ)) {
            vertex.screenX = std::numeric_limits<double>::quiet_NaN();
            vertex.screenY = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        vertex.screenX = d * vertex.transformed.x / (viewerZ - z) + static_cast<double>(centreX);
        vertex.screenY = d * vertex.transformed.y / (viewerZ - z) + static_cast<double>(centreY);
    }
}

int IsBackFace(const Object3D& object, const Polygon3D& polygon) {
    const std::span<const std::int32_t> corners = polygon.Corners();
    const std::span<const Vertex3D> vertices = object.Vertices();
    if (corners.size() < 3) {
        return 1;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (corners[i] < 0 || static_cast<std::size_t>(corners[i]) >= vertices.size()) {
            return 1;
        }
    }
    const Vertex3D& v0 = vertices[static_cast<std::size_t>(corners[0])];
    const Vertex3D& v1 = vertices[static_cast<std::size_t>(corners[1])];
    const Vertex3D& v2 = vertices[static_cast<std::size_t>(corners[2])];
    const double area = (v1.screenX - v2.screenX) * (v0.screenY - v2.screenY) -
                        (v1.screenY - v2.screenY) * (v0.screenX - v2.screenX);
    // Truncating toward zero and testing >= 0 is the same as this test, without converting values that
    // do not fit an integer; a NaN area counts as a back face.
    return area <= -1.0 ? 0 : 1;
}

bool IsDrawable(const Object3D& object, const Polygon3D& polygon, int rowLength, int height) {
    if (!CornersInsideBuffer(object, polygon, rowLength, height)) {
        return false;
    }
    const std::span<const Vertex3D> vertices = object.Vertices();
    for (const std::int32_t index : polygon.Corners()) {
        if (!(vertices[static_cast<std::size_t>(index)].transformed.z < viewerZ)) {
            return false;
        }
    }
    return true;
}

void FillPolygon(const Object3D& object, const Polygon3D& polygon, std::uint16_t* pixels, int rowLength,
                 int height) {
    const std::span<const std::int32_t> corners = polygon.Corners();
    const int n = static_cast<int>(corners.size());
    if (pixels == nullptr || rowLength <= 0 || height <= 0 || n == 0 ||
        !CornersInsideBuffer(object, polygon, rowLength, height)) {
        return;
    }
    const std::span<const Vertex3D> vertices = object.Vertices();
    const auto corner = [&](int i) -> const Vertex3D& {
        return vertices[static_cast<std::size_t>(corners[static_cast<std::size_t>(i)])];
    };
    const auto endPoint = [&](int i) {
        return Point{Truncate(corner(i).screenX), Truncate(corner(i).screenY)};
    };

    // The top corner: the first whose exact y lies above the integer top found so far.
    int top = 0;
    std::int64_t topRow = Truncate(corner(0).screenY);
    for (int i = 1; i < n; ++i) {
        if (corner(i).screenY < static_cast<double>(topRow)) {
            top = i;
            topRow = Truncate(corner(i).screenY);
        }
    }

    const ByteCanvas canvas(pixels, rowLength, height);
    const std::uint8_t colour = polygon.colour;
    const std::int64_t w = rowLength;
    Edge a;  // walks the corners backwards
    Edge b;  // walks the corners forwards
    a.x = b.x = Truncate(corner(top).screenX);
    std::int64_t row = topRow;
    a.endCorner = top == 0 ? n - 1 : top - 1;
    b.endCorner = top == n - 1 ? 0 : top + 1;

    // Each edge change uses up one corner; both edges continue from the integer points they reached.
    // The walk only moves down, also towards a corner above the current row (a polygon that is not
    // convex), and every row from the buffer's height on lies past its end, where each write is
    // dropped: the fill stops there. Without that stop, corners alternating up and down would
    // restart an edge at a distance twice the last one each time, and the walk would grow
    // exponentially with the number of corners.
    const std::int64_t rows = height;
    for (int remaining = n - 1; remaining > 0 && row < rows;) {
        StartEdge(a, endPoint(a.endCorner), row, w);
        StartEdge(b, endPoint(b.endCorner), row, w);
        while (a.count > 0 && b.count > 0 && row < rows) {
            StepEdge(a, canvas, colour);
            StepEdge(b, canvas, colour);
            canvas.WriteRange(std::min(a.position, b.position), std::max(a.position, b.position), colour);
            a.position += 2 * w;
            b.position += 2 * w;
            ++row;
        }
        if (a.count == 0) {
            --remaining;
            a.endCorner = a.endCorner == 0 ? n - 1 : a.endCorner - 1;
        }
        if (b.count == 0) {
            --remaining;
            b.endCorner = b.endCorner == n - 1 ? 0 : b.endCorner + 1;
        }
    }
}

void DrawObject(const Object3D& object, std::uint16_t* pixels, int rowLength, int height) {
    if (pixels == nullptr || rowLength <= 0 || height <= 0) {
        return;
    }
    for (const Polygon3D& polygon : object.Polygons()) {
        // Tested first: the winding of corners outside the buffer or behind the viewer means nothing.
        if (!IsDrawable(object, polygon, rowLength, height)) {
            continue;
        }
        if (object.backFaceRemoval == 0 || IsBackFace(object, polygon) == 0) {
            FillPolygon(object, polygon, pixels, rowLength, height);
        }
    }
}

void DrawScene(const Scene3D& scene, std::uint16_t* pixels, int rowLength, int height) {
    for (const Object3D& object : scene.Objects()) {
        DrawObject(object, pixels, rowLength, height);
    }
}

}  // namespace engine3d
