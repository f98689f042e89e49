/*
 * Checks the object data built into the program, first as raw text and then as a parsed scene.
 * ShippedObjectFile walks the generated resource table for the entry named OBJ_DAT of type DAT and
 * copies its bytes. The second test hands that text to test::ReadSceneFromText, which registers it
 * under the same name and type and runs ObjectFile::ReadScene. With no matching entry the copy is
 * empty, so the first test stops at its size check.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/ObjectFile.h"
#include "quillon_resources.h"
#include "tests/engine3d/TextResources.h"

namespace engine3d {
namespace {

// The object file exactly as the program carries it.
std::string ShippedObjectFile() {
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        // Entries with a null name are passed over before a string is built from them; the first
        // entry matching both name and type is the one returned.
        if (entry.name != nullptr && std::string(entry.name) == "OBJ_DAT" && std::string(entry.type) == "DAT") {
            // The copy takes entry.size bytes, so it needs no terminator in the resource and keeps
            // every byte.
            return std::string(reinterpret_cast<const char*>(entry.data), entry.size);
        }
    }
    return {};
}

TEST(ShippedObjectFile, IsTwentySixHundredSixteenBytesOfCrLfText) {
    const std::string text = ShippedObjectFile();
    ASSERT_EQ(text.size(), 2616u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // A line feed at byte 0 has no byte before it; asserting first stops the test before
            // text[i - 1] would read outside the string.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r') << "line feed at byte " << i;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The doubled CRLF ahead of the count puts a blank line just before the object count.
    EXPECT_NE(text.find("\r\n\r\n4,  * Number of objects in file\r\n"), std::string::npos);
    EXPECT_NE(text.find("-10,10,-10,  * Vertex #0\r\n"), std::string::npos);
    EXPECT_NE(text.find("1,        * Yes, use backface removal\r\n"), std::string::npos);
}

TEST(ShippedObjectFile, HoldsFourCubesWithTheirColoursAndBackFaceRemoval) {
    int result = -1;
    const Scene3D scene = test::ReadSceneFromText(ShippedObjectFile(), result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(scene.objectCount, 4);

    const std::array<std::array<double, 3>, 8> vertices = {{
        {-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10},
        {-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10},
    }};
    // Each face lists four indices into the vertex table in file order; the first, {0, 1, 5, 4},
    // joins the four corners with z = -10.
    const std::array<std::vector<std::int32_t>, 6> corners = {{
        {0, 1, 5, 4}, {5, 6, 7, 4}, {6, 2, 3, 7}, {2, 1, 0, 3}, {2, 6, 5, 1}, {4, 7, 3, 0},
    }};
    // Named for the object number o + 1: objects 1 and 3 (o = 0 and 2) use colours 16 to 21,
    // objects 2 and 4 use 1 to 6.
    const std::array<std::uint8_t, 6> oddColours = {16, 17, 18, 19, 20, 21};
    const std::array<std::uint8_t, 6> evenColours = {1, 2, 3, 4, 5, 6};

    for (std::size_t o = 0; o < 4; ++o) {
        SCOPED_TRACE("object " + std::to_string(o + 1));
        const Object3D& object = scene.Objects()[o];
        EXPECT_EQ(object.backFaceRemoval, 1);
        ASSERT_EQ(object.vertexCount, 8);
        for (std::size_t v = 0; v < 8; ++v) {
            SCOPED_TRACE("vertex " + std::to_string(v));
            EXPECT_EQ(object.Vertices()[v].model.x, vertices[v][0]);
            EXPECT_EQ(object.Vertices()[v].model.y, vertices[v][1]);
            EXPECT_EQ(object.Vertices()[v].model.z, vertices[v][2]);
            EXPECT_EQ(object.Vertices()[v].model.w, 1.0);
        }
        ASSERT_EQ(object.polygonCount, 6);
        for (std::size_t p = 0; p < 6; ++p) {
            SCOPED_TRACE("polygon " + std::to_string(p + 1));
            const Polygon3D& polygon = object.Polygons()[p];
            EXPECT_EQ(std::vector<std::int32_t>(polygon.Corners().begin(), polygon.Corners().end()), corners[p]);
            EXPECT_EQ(polygon.colour, o % 2 == 0 ? oddColours[p] : evenColours[p]);
        }
    }
}

}  // namespace
}  // namespace engine3d
