// Inputs the object file fuzz target found: every count is capped, so no array of a large file
// grows beyond a few megabytes. The reproducers are built in code: they need more bytes than
// their counts, which makes them too large for tests/data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine3d/ObjectFile.h"
#include "engine3d/Scene3D.h"
#include "tests/engine3d/TextResources.h"

namespace {

using engine3d::Scene3D;
using engine3d::maxListEntries;
using engine3d::test::ReadSceneFromText;

// `head` followed by enough lone separators to read as zeros for every entry it declares.
std::string PaddedWithSeparators(const std::string& head, std::int64_t separators) {
    return head + std::string(static_cast<std::size_t>(separators), ',');
}

TEST(ObjectFileFuzzRegression, RefusesCountsAboveTheCapEvenWhenTheFileIsLargeEnough) {
    struct Case { const char* name; std::string text; int result; std::int32_t objects; };
    const std::string overCap = std::to_string(maxListEntries + 1) + ",";
    const std::string atCap = std::to_string(maxListEntries) + ",";
    const Case cases[] = {
        // Found by the fuzzer: 500000 objects backed by 1.5 MB of commas asked for 80 MB at once.
        {"object count over the cap", PaddedWithSeparators(overCap, 3 * (maxListEntries + 1)), -1, 0},
        {"object count at the cap", PaddedWithSeparators(atCap, 3 * maxListEntries), 0, maxListEntries},
        {"vertex count over the cap", PaddedWithSeparators("1," + overCap, 3 * (maxListEntries + 1) + 2), -1, 0},
        {"polygon count over the cap", PaddedWithSeparators("1,0," + overCap, 2 * (maxListEntries + 1) + 1), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 1;
        const Scene3D scene = ReadSceneFromText(c.text, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(scene.objectCount, c.objects);
    }
}

TEST(ObjectFileFuzzRegression, ReadsAVertexListAtTheCap) {
    int result = 1;
    const Scene3D scene =
        ReadSceneFromText(PaddedWithSeparators("1," + std::to_string(maxListEntries) + ",", 3 * maxListEntries + 2),
                          result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(scene.objectCount, 1);
    EXPECT_EQ(scene.Objects()[0].vertexCount, maxListEntries);
    EXPECT_EQ(scene.Objects()[0].polygonCount, 0);
}

}  // namespace
