/*
 * Tests the software renderer on objects whose screen coordinates FlatPolygon sets directly, with
 * no transform or projection in between. Pixels are 16 bits: a fully covered pixel holds the
 * polygon's 8-bit colour in both bytes, while the pixel at the right end of a span gets it in its
 * low byte only. FillPolygon fills scanlines and IsBackFace judges winding from the first three
 * corners. DrawObject skips back faces and polygons with unusable corners before filling,
 * DrawScene draws objects in order, ProjectAll divides by the distance from a viewer at the focal
 * length, and TransformAll applies an object's transform and then resets it. Canvas surrounds each
 * buffer with guard rows so that writes outside it are caught.
 */
#include "engine3d/Renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace engine3d {
namespace {

// An object whose vertices already sit at the given screen points (transformed z 0), with one polygon
// through all of them in the order given.
Object3D FlatPolygon(const std::vector<std::array<double, 2>>& points, std::uint8_t colour,
                     std::int32_t backFaceRemoval) {
    // Vertex i gets the i-th point and corner i names vertex i, so the polygon follows the points
    // in order; each array is allocated with the same count that is stored beside it.
    Object3D object;
    const auto count = static_cast<std::int32_t>(points.size());
    object.vertices = AllocateArray<Vertex3D>(count);
    object.vertexCount = count;
    object.polygons = AllocateArray<Polygon3D>(1);
    object.polygonCount = 1;
    Polygon3D& polygon = object.polygons[0];
    polygon.corners = AllocateArray<std::int32_t>(count);
    polygon.cornerCount = count;
    polygon.colour = colour;
    std::int32_t i = 0;
    for (const auto& point : points) {
        object.vertices[static_cast<std::size_t>(i)].screenX = point[0];
        object.vertices[static_cast<std::size_t>(i)].screenY = point[1];
        polygon.corners[static_cast<std::size_t>(i)] = i;
        ++i;
    }
    object.backFaceRemoval = backFaceRemoval;
    return object;
}

// A cleared pixel buffer with two rows of canaries before and after it.
class Canvas {
public:
    // Fills the two rows above and below the pixels; a stray write that changes it is caught,
    // though one writing this same value would not be.
    static constexpr std::uint16_t canary = 0xA5C3;

    // All rows + 4 rows start as canaries and the inner rows are then zeroed, so the buffer handed
    // out begins two rows in.
    Canvas(int pixelsPerRow, int rows)
        : rowLength(pixelsPerRow), height(rows), memory(static_cast<std::size_t>(pixelsPerRow * (rows + 4)), canary) {
        for (int i = 0; i < rowLength * height; ++i) {
            Pixels()[i] = 0;
        }
    }
    // Two rows past the start, matching the y + 2 row offset in At.
    std::uint16_t* Pixels() { return memory.data() + 2 * rowLength; }
    std::uint16_t At(int x, int y) const { return memory[static_cast<std::size_t>((y + 2) * rowLength + x)]; }
    // Checks the first and last 2 x rowLength entries, the guard rows on either side.
    bool CanariesIntact() const {
        const std::size_t margin = static_cast<std::size_t>(2 * rowLength);
        for (std::size_t i = 0; i < margin; ++i) {
            if (memory[i] != canary || memory[memory.size() - 1 - i] != canary) {
                return false;
            }
        }
        return true;
    }
    bool IsBlank() const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < rowLength; ++x) {
                if (At(x, y) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    const int rowLength;
    const int height;

private:
    std::vector<std::uint16_t> memory;
};

// Expected content of one row; rows not listed must be entirely 0.
struct RowCoverage {
    int row;
    int fullFirst;  // pixels fullFirst..fullLast read colour x 257; none when fullLast < fullFirst
    int fullLast;
    std::vector<int> lowOnly;  // pixels holding the colour in their low byte only
};

// Compares every pixel of the canvas with the coverage; pixels not listed must still be 0.
void ExpectCoverage(const Canvas& canvas, std::uint8_t colour, const std::vector<RowCoverage>& rows) {
    std::vector<std::uint16_t> expected(static_cast<std::size_t>(canvas.rowLength * canvas.height), 0);
    for (const RowCoverage& row : rows) {
        for (int x = row.fullFirst; x <= row.fullLast; ++x) {
            // colour x 257 puts the colour in both bytes, e.g. 0x2B becomes 0x2B2B.
            expected[static_cast<std::size_t>(row.row * canvas.rowLength + x)] = static_cast<std::uint16_t>(colour * 257);
        }
        // Low-only pixels are written after the full span, so a column listed in both reads as
        // low-only.
        for (const int x : row.lowOnly) {
            expected[static_cast<std::size_t>(row.row * canvas.rowLength + x)] = colour;
        }
    }
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.rowLength; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            EXPECT_EQ(canvas.At(x, y), expected[static_cast<std::size_t>(y * canvas.rowLength + x)]);
        }
    }
    EXPECT_TRUE(canvas.CanariesIntact());
}

// The 10 x 10 square fills columns 0..9 of rows 0..9 in both bytes; column 10 gets the low byte
// only, and row 10, the bottom edge, stays 0.
TEST(FillPolygon, FillsTheSquareWithItsRightColumnInTheLowByteOnly) {
    Canvas canvas(16, 12);
    const Object3D square = FlatPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0x2B, 1);
    ASSERT_EQ(IsBackFace(square, square.Polygons()[0]), 0);
    FillPolygon(square, square.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    std::vector<RowCoverage> rows;
    for (int y = 0; y < 10; ++y) {
        rows.push_back({y, 0, 9, {10}});
    }
    ExpectCoverage(canvas, 0x2B, rows);
}

TEST(FillPolygon, FillsTheTriangleRowByRowWithLowBytesAlongTheFlatEdges) {
    Canvas canvas(32, 12);
    // Corners (2, 1), (12, 4) and (3, 9): rows 1 to 8 are drawn and row 9, at the bottom corner,
    // is not; from row 4 the right edge moves left by 1.8 pixels per row, leaving two low-only
    // pixels, and row 8 holds only the low byte of column 3.
    const Object3D triangle = FlatPolygon({{2, 1}, {12, 4}, {3, 9}}, 0x5A, 1);
    ASSERT_EQ(IsBackFace(triangle, triangle.Polygons()[0]), 0);
    FillPolygon(triangle, triangle.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    ExpectCoverage(canvas, 0x5A,
                   {
                       {1, 2, 5, {6}},
                       {2, 2, 8, {9}},
                       {3, 2, 11, {12}},
                       {4, 2, 9, {10, 11}},
                       {5, 2, 7, {8, 9}},
                       {6, 2, 5, {6, 7}},
                       {7, 2, 3, {4, 5}},
                       {8, 0, -1, {3}},
                   });
}

TEST(FillPolygon, DropsWritesBelowTheBufferEvenWhenEveryCornerIsInside) {
    // A polygon flattened onto the last row walks its second pair of edges one row below it.
    Canvas canvas(32, 4);
    const Object3D line = FlatPolygon({{0, 3}, {10, 3}, {20, 3}, {5, 3}}, 0x07, 0);
    FillPolygon(line, line.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    EXPECT_TRUE(canvas.CanariesIntact());
    // The line itself is still drawn: column 7 of row 3 holds the colour in both bytes.
    EXPECT_EQ(canvas.At(7, 3), 0x0707);
}

TEST(FillPolygon, EndsQuicklyWhenCornersAlternateUpAndDown) {
    // Found by the object file fuzz target (its input is a seed of the fuzz runs in
    // tests/data/fuzz/object). Once the walk is below every corner, each corner above restarts the
    // edges at the distance walked so far: the rows double at each corner, about 2^40 rows for
    // these 80 corners.
    std::vector<std::array<double, 2>> zigzag;
    for (int i = 0; i < 80; ++i) {
        // x cycles through 2..8 while y alternates 0 and 1, so consecutive corners go up and down;
        // the test passes by finishing, drawing something and leaving the canaries intact.
        zigzag.push_back({static_cast<double>(2 + i % 7), static_cast<double>(i % 2)});
    }
    Canvas canvas(16, 8);
    const Object3D polygon = FlatPolygon(zigzag, 0x44, 0);
    FillPolygon(polygon, polygon.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    EXPECT_TRUE(canvas.CanariesIntact());
    EXPECT_FALSE(canvas.IsBlank());
}

TEST(FillPolygon, DrawsNothingForNoCornerOrASingleCorner) {
    Canvas canvas(16, 8);
    Object3D point = FlatPolygon({{4, 4}}, 0x33, 0);
    FillPolygon(point, point.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    // A single corner draws nothing; then the count is set to 0 and the corner array freed, which
    // FillPolygon must also handle without drawing.
    point.polygons[0].cornerCount = 0;
    point.polygons[0].corners.reset();
    FillPolygon(point, point.Polygons()[0], canvas.Pixels(), canvas.rowLength, canvas.height);
    EXPECT_TRUE(canvas.IsBlank());
    EXPECT_TRUE(canvas.CanariesIntact());
}

TEST(IsBackFace, DrawsOnlyClockwiseCornersWithADoubledAreaOfAtLeastOnePixel) {
    struct Case { const char* name; std::vector<std::array<double, 2>> points; int backFace; };
    // With screen y growing downward, a clockwise polygon is a front face (0). The doubled area of
    // the first three corners is truncated to an integer and must be at least 1: (0,0), (1,0),
    // (0,1) gives 1 and is kept, while (0,0), (1,0), (0,0.9) gives 0.9, which truncates to 0.
    // Collinear corners and a two-corner polygon are back faces, and corners after the third are
    // ignored.
    const Case cases[] = {
        {"clockwise square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
        {"counter-clockwise square", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 1},
        {"doubled area exactly one", {{0, 0}, {1, 0}, {0, 1}}, 0},
        {"doubled area 0.9 truncates to 0", {{0, 0}, {1, 0}, {0, 0.9}}, 1},
        {"collinear", {{0, 0}, {5, 5}, {10, 10}}, 1},
        {"two corners", {{0, 0}, {10, 10}}, 1},
        {"only the first three corners count", {{0, 0}, {10, 0}, {10, 10}, {20, -30}, {-5, 50}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Object3D object = FlatPolygon(c.points, 0, 1);
        EXPECT_EQ(IsBackFace(object, object.Polygons()[0]), c.backFace);
    }
}

// IsBackFace is consulted only when backFaceRemoval is nonzero, so with removal off both windings
// are filled; (4, 4) lies inside both squares.
TEST(DrawObject, SkipsBackFacesOnlyWhenTheObjectAsksForIt) {
    struct Case { const char* name; std::int32_t backFaceRemoval; bool clockwise; bool drawn; };
    const Case cases[] = {
        {"front face, removal on", 1, true, true},
        {"back face, removal on", 1, false, false},
        {"back face, removal off", 0, false, true},
        {"front face, removal off", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 12);
        const Object3D square = c.clockwise ? FlatPolygon({{1, 1}, {9, 1}, {9, 9}, {1, 9}}, 0x11, c.backFaceRemoval)
                                            : FlatPolygon({{1, 9}, {9, 9}, {9, 1}, {1, 1}}, 0x11, c.backFaceRemoval);
        DrawObject(square, canvas.Pixels(), canvas.rowLength, canvas.height);
        EXPECT_EQ(canvas.At(4, 4), c.drawn ? 0x1111 : 0);
        EXPECT_TRUE(canvas.CanariesIntact());
    }
}

TEST(DrawObject, SkipsAPolygonWithAnyCornerOutsideTheBufferOrBehindTheViewer) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case { const char* name; std::array<double, 2> lastCorner; double lastZ; bool drawn; };
    // Only the last corner varies. The polygon is drawn only if that corner truncates into columns
    // 0..15 and rows 0..11 of the 16 x 12 buffer: -0.5 truncates toward zero into column 0 and is
    // kept, while -1, 16, 12, -3, NaN and infinity drop it. A transformed z of 256 or 300 drops it
    // even though its screen point is inside.
    const Case cases[] = {
        {"inside", {2, 9}, 0.0, true},
        {"left of column 0", {-1, 9}, 0.0, false},
        {"truncates into column 0", {-0.5, 9}, 0.0, true},
        {"right of the last column", {16, 9}, 0.0, false},
        {"below the last row", {2, 12}, 0.0, false},
        {"above row 0", {2, -3}, 0.0, false},
        {"not a number", {nan, 9}, 0.0, false},
        {"infinite", {2, infinity}, 0.0, false},
        {"at the viewer", {2, 9}, 256.0, false},
        {"behind the viewer", {2, 9}, 300.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 12);
        Object3D square = FlatPolygon({{2, 2}, {12, 2}, {12, 9}, c.lastCorner}, 0x44, 0);
        // Only the last corner's depth changes; the others keep z 0.
        square.vertices[3].transformed.z = c.lastZ;
        DrawObject(square, canvas.Pixels(), canvas.rowLength, canvas.height);
        EXPECT_EQ(!canvas.IsBlank(), c.drawn);
        EXPECT_TRUE(canvas.CanariesIntact());
    }
}

TEST(DrawScene, LetsLaterObjectsOverwriteOnlyTheBytesTheyWrite) {
    Scene3D scene;
    // Both squares share the top-left corner; the second, drawn later, covers columns 0..4 fully
    // and gives column 5 only its low byte, so (5, 3) keeps the first square's high byte.
    scene.objects = AllocateArray<Object3D>(2);
    scene.objectCount = 2;
    scene.objects[0] = FlatPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0x11, 1);
    scene.objects[1] = FlatPolygon({{0, 0}, {5, 0}, {5, 10}, {0, 10}}, 0x22, 1);
    Canvas canvas(16, 12);
    DrawScene(scene, canvas.Pixels(), canvas.rowLength, canvas.height);
    EXPECT_EQ(canvas.At(4, 3), 0x2222);
    EXPECT_EQ(canvas.At(5, 3), 0x1122) << "low byte from the later square, high byte kept";
    EXPECT_EQ(canvas.At(9, 3), 0x1111);
    EXPECT_EQ(canvas.At(10, 3), 0x0011);

    // Clear empties the scene, and drawing an empty scene writes nothing.
    Clear(scene);
    Canvas empty(16, 12);
    DrawScene(scene, empty.Pixels(), empty.rowLength, empty.height);
    EXPECT_TRUE(empty.IsBlank());
}

TEST(ProjectAll, DividesByTheDistanceFromTheViewerAndMarksPointsAtOrBehindIt) {
    // The screen point is the centre plus x or y times 256 / (256 - z), a viewer at the focal
    // length 256: z 128 doubles 10 to 20 pixels off centre, and z -50 shrinks 40 to 256 x 40 /
    // 306. At z 256 or beyond, both coordinates become NaN, which DrawObject rejects.
    struct Case { double x; double y; double z; double screenX; double screenY; };
    const Case cases[] = {
        {0, 0, 0, 320, 240},
        {40, -40, 0, 360, 200},
        {40, 40, -50, 256.0 * 40 / 306 + 320, 256.0 * 40 / 306 + 240},
        {10, 10, 128, 340, 260},
        {10, 10, 256, std::nan(""), std::nan("")},
        {10, 10, 1000, std::nan(""), std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        Object3D object = FlatPolygon({{0, 0}}, 0, 0);
        object.vertices[0].transformed = {c.x, c.y, c.z, 1.0};
        ProjectAll(object, 256.0f, 320, 240);
        if (std::isnan(c.screenX)) {
            EXPECT_TRUE(std::isnan(object.vertices[0].screenX));
            EXPECT_TRUE(std::isnan(object.vertices[0].screenY));
        } else {
            EXPECT_DOUBLE_EQ(object.vertices[0].screenX, c.screenX);
            EXPECT_DOUBLE_EQ(object.vertices[0].screenY, c.screenY);
        }
    }
}

TEST(TransformAll, TransformsEveryVertexAndResetsTheTransform) {
    // TransformAll maps every vertex through the object's transform and then sets it back to
    // identity; vertex 0 keeps the default model point, the origin, so it lands on the translation
    // (5, 6, 7), and vertex 1's z becomes 3 + 7.
    Object3D object = FlatPolygon({{0, 0}, {0, 0}}, 0, 0);
    object.vertices[1].model = {1.0, 2.0, 3.0, 1.0};
    Translate(object.transform, 5.0f, 6.0f, 7.0f);
    TransformAll(object);
    EXPECT_EQ(object.vertices[0].transformed.x, 5.0);
    EXPECT_EQ(object.vertices[1].transformed.z, 10.0);
    EXPECT_EQ(object.transform.m, IdentityEntries());
}

}  // namespace
}  // namespace engine3d
