/*
 * Tests reading scenes from text held in a TextResources set. ResourceReader opens a resource by
 * name and type and copies bytes out of it. ObjectFile reads signed numbers from such a resource
 * and builds a Scene3D from them: an object count, then per object a vertex count with x, y, z per
 * vertex, a polygon count with each polygon's corner count, corner indices and colour, and a
 * back-face flag. Counts and indices are checked while reading; a failed read returns -1 and
 * leaves the scene with no objects, even one that held a scene before.
 */
#include "engine3d/ObjectFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/ResourceReader.h"
#include "tests/engine3d/TextResources.h"

namespace engine3d {
namespace {

using test::ReadSceneFromText;
using test::TextResources;

// The steps share one reader over "abcdef", so the position carries on: zero and negative counts
// copy nothing, 2 and 3 copy "ab" and "cde", 5 gets only the remaining "f" and sets AtEnd, and a
// further read copies nothing.
TEST(ResourceReader, CopiesNoMoreThanIsLeftAndNothingForNonPositiveCounts) {
    TextResources resources;
    resources.Add("BYTES", "DAT", "abcdef");
    ResourceReader reader;
    ASSERT_EQ(reader.Open(resources, "BYTES", "DAT"), 1);

    struct Step { std::int32_t count; std::int32_t copied; std::string bytes; int atEnd; };
    const Step steps[] = {
        {0, 0, "", 0}, {-3, 0, "", 0}, {2, 2, "ab", 0}, {3, 3, "cde", 0}, {5, 1, "f", 1}, {4, 0, "", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        // Filled with '#' so the check below sees that no byte past the copied count was written.
        std::vector<std::uint8_t> destination(8, '#');
        EXPECT_EQ(reader.Read(destination.data(), step.count), step.copied);
        EXPECT_EQ(std::string(destination.begin(), destination.begin() + step.copied), step.bytes);
        EXPECT_EQ(destination[static_cast<std::size_t>(step.copied)], '#');
        EXPECT_EQ(reader.AtEnd(), step.atEnd);
    }
}

TEST(ResourceReader, FailsToOpenAMissingResourceAndThenReadsNothing) {
    TextResources resources;
    resources.Add("BYTES", "DAT", "abc");
    ResourceReader reader;
    // The name matches but the type does not, so Open returns 0 and the reader then acts as if at
    // its end.
    EXPECT_EQ(reader.Open(resources, "BYTES", "XM"), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.Read(&byte, 1), 0);
    EXPECT_EQ(reader.AtEnd(), 1);
}

TEST(ObjectFile, ReadsNumbersAsTheSeparatorsAndCommentsDictate) {
    struct Case { const char* name; std::string text; std::vector<std::int32_t> expected; };
    // The cases pin these rules: a comma ends a number, and separators alone read as 0; blanks, CR
    // and LF are skipped even between digits or after the minus; '+' and letters end a number too,
    // so "+5," reads 0 then 5; '*' starts a comment running to the next LF, or to the end when
    // there is none; values wrap modulo 2^32 into int32, so 2^32 + 1 reads as 1.
    const Case cases[] = {
        {"comma separated", "12,-7,", {12, -7}},
        {"blank inside digits", "1 2,", {12}},
        {"blank after minus", "- 7,", {-7}},
        {"plus is a separator", "+5,", {0, 5}},
        {"separators alone", ",,", {0, 0}},
        {"comment before separator", "5 * a comment\r\n,", {5}},
        {"letter is a separator", "7a8,", {7, 8}},
        {"comment inside digits", "1*x\n2,", {12}},
        {"no separator at the end", "34", {34}},
        {"line end is a blank, not a separator", "3\r\n4,", {34}},
        {"cr only: comment runs to the end", "1,*c\r2,\r3,", {1}},
        {"wraps modulo 2^32", "4294967297,", {1}},
        {"most negative", "-2147483648,", {INT32_MIN}},
        {"minus alone", "-,", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextResources resources;
        resources.Add("OBJ_DAT", "DAT", c.text);
        ObjectFile file;
        ASSERT_EQ(file.Open(resources, "OBJ_DAT", "DAT"), 1);
        std::vector<std::int32_t> numbers;
        // Reads exactly as many numbers as expected, so the extra read below is the first one past
        // the last number.
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            numbers.push_back(file.ReadNumber());
        }
        EXPECT_EQ(numbers, c.expected);
        EXPECT_EQ(file.ReadNumber(), 0) << "past the end every number reads as 0";
        EXPECT_EQ(file.NextChar(), 0);
    }
}

TEST(ObjectFile, ReadsAnObjectWithItsVerticesPolygonsAndFlag) {
    int result = 0;
    // Traced: 1 object; 3 vertices (0, 0, 0), (10, -20, 30) and (-5, 5, 7); 2 polygons, the first
    // with 3 corners 0, 1, 2 and colour 258, which keeps 2, the second with 1 corner, index 2, and
    // colour 9; then back-face flag 1.
    const Scene3D scene = ReadSceneFromText(
        "1,\n3, 0,0,0, 10,-20,30, -5,5,7,\n2, 3, 0,1,2, 258,  1, 2, 9,\n1,\n* trailing text is not read\n", result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(scene.objectCount, 1);
    const Object3D& object = scene.Objects()[0];
    ASSERT_EQ(object.vertexCount, 3);
    EXPECT_EQ(object.Vertices()[1].model.x, 10.0);
    EXPECT_EQ(object.Vertices()[1].model.y, -20.0);
    EXPECT_EQ(object.Vertices()[1].model.z, 30.0);
    // Reading sets both w components to 1.
    EXPECT_EQ(object.Vertices()[2].model.w, 1.0);
    EXPECT_EQ(object.Vertices()[2].transformed.w, 1.0);
    ASSERT_EQ(object.polygonCount, 2);
    const Polygon3D& triangle = object.Polygons()[0];
    EXPECT_EQ(std::vector<std::int32_t>(triangle.Corners().begin(), triangle.Corners().end()),
              (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(triangle.colour, 2) << "the colour keeps the low 8 bits";
    EXPECT_EQ(object.Polygons()[1].cornerCount, 1);
    EXPECT_EQ(object.Polygons()[1].colour, 9);
    EXPECT_EQ(object.backFaceRemoval, 1);
}

TEST(ObjectFile, AcceptsEmptyListsAndShortFiles) {
    struct Case { const char* name; std::string text; std::int32_t objects; std::int32_t vertices; };
    // An empty resource and "0," both read as no objects with result 0; a file that stops early
    // reads the missing numbers as 0, so "1, 2, 4,5," gives two vertices, the first at (4, 5, 0)
    // and the second at the origin, and zero polygons.
    const Case cases[] = {
        {"empty resource", "", 0, 0},
        {"zero objects", "0,", 0, 0},
        {"file ends early: the rest reads as zeros", "1, 2, 4,5,", 1, 2},
        {"zero vertices and polygons", "1, 0, 0, 0,", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        const Scene3D scene = ReadSceneFromText(c.text, result);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(scene.objectCount, c.objects);
        if (c.objects > 0) {
            EXPECT_EQ(scene.Objects()[0].vertexCount, c.vertices);
            EXPECT_EQ(scene.Objects()[0].polygonCount, 0);
        }
    }
    int result = 0;
    const Scene3D shortScene = ReadSceneFromText("1, 2, 4,5,", result);
    EXPECT_EQ(shortScene.Objects()[0].Vertices()[0].model.y, 5.0);
    EXPECT_EQ(shortScene.Objects()[0].Vertices()[1].model.x, 0.0);
}

TEST(ObjectFile, RefusesFilesWithCountsOrIndicesOutOfRangeAndLeavesTheSceneEmpty) {
    // Every object in these cases reuses this three-vertex triangle, so the only valid indices are
    // 0, 1 and 2.
    const std::string triangle = "3, 0,0,0, 1,0,0, 0,1,0,\n";
    struct Case { const char* name; std::string text; };
    // Refused: negative counts, an object or vertex count above the resource's size in bytes ("9,"
    // is two bytes), more corners than vertices, an index equal to the vertex count or below 0,
    // including 4294967295, which wraps to -1; a bad second object fails the whole read.
    const Case cases[] = {
        {"negative object count", "-1,"},
        {"object count above the byte size", "9,"},
        {"negative vertex count", "1, -3,"},
        {"vertex count above the byte size", "1, 200,"},
        {"negative polygon count", "1, " + triangle + "-1,"},
        {"negative corner count", "1, " + triangle + "1, -1, 5, 1,"},
        {"more corners than vertices", "1, " + triangle + "1, 4, 0,1,2,0, 5, 1,"},
        {"index equal to the vertex count", "1, " + triangle + "1, 3, 0,1,3, 5, 1,"},
        {"negative index", "1, " + triangle + "1, 3, 0,-1,2, 5, 1,"},
        {"bad second object after a good first", "2, " + triangle + "1, 3, 0,1,2, 5, 1,\n" + triangle + "1, 3, 7,1,2, 5, 1,"},
        {"index wrapping to a negative number", "1, " + triangle + "1, 3, 0,1,4294967295, 5, 1,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextResources resources;
        resources.Add("GOOD", "DAT", "1, " + triangle + "1, 3, 0,1,2, 5, 1,");
        resources.Add("BAD", "DAT", c.text);
        ObjectFile file;
        Scene3D scene;
        // Loading GOOD first gives a one-object scene, so the refusal below must also discard what
        // the scene already held; ReadScene returns 0 on success and -1 on failure.
        ASSERT_EQ(file.ReadScene(scene, resources, "GOOD", "DAT"), 0);
        ASSERT_EQ(scene.objectCount, 1);

        EXPECT_EQ(file.ReadScene(scene, resources, "BAD", "DAT"), -1);
        EXPECT_EQ(scene.objectCount, 0);
        EXPECT_EQ(scene.objects, nullptr);
    }
}

TEST(ObjectFile, RefusesAMissingResource) {
    TextResources resources;
    // Only a resource of type XM exists under this name, so the lookup for type DAT fails.
    resources.Add("OBJ_DAT", "XM", "1, 0, 0, 0,");
    ObjectFile file;
    Scene3D scene;
    EXPECT_EQ(file.ReadScene(scene, resources, "OBJ_DAT", "DAT"), -1);
    EXPECT_EQ(scene.objectCount, 0);
    EXPECT_EQ(scene.objects, nullptr);
}

}  // namespace
}  // namespace engine3d
