/*
 * Checks the degree-indexed sine and cosine tables and the float 4 x 4 transform helpers. Matrix4
 * keeps the accumulated transform in m and the last matrix built in work, which Scale and Rotate
 * leave behind; Rotate builds z, then y, then x. TransformVertex maps a vertex's model point
 * through m into transformed, and Multiply sums its products in double before rounding once to
 * float. Most results are compared exactly, not within a tolerance.
 */
#include "engine3d/Matrix4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine3d/TrigTables.h"

namespace engine3d {
namespace {

TEST(TrigTables, UseTheTenDecimalPiSoRightAnglesAreNotExactZeros) {
    BuildTrigTables();
    EXPECT_EQ(sinTable[0], 0.0f);
    EXPECT_EQ(cosTable[0], 1.0f);
    EXPECT_EQ(sinTable[90], 1.0f);
    EXPECT_EQ(cosTable[180], -1.0f);
    EXPECT_EQ(sinTable[270], -1.0f);
    // The pi cut to ten decimals leaves these at about 4.49e-11, 8.98e-11 and -1.35e-10 instead of
    // 0, while the entries above still round to exactly 1 or -1.
    EXPECT_NEAR(cosTable[90], 4.49e-11, 0.01e-11);
    EXPECT_NEAR(sinTable[180], 8.98e-11, 0.01e-11);
    EXPECT_NEAR(cosTable[270], -1.35e-10, 0.01e-10);
    // Each entry is the double result for the degree times pi / 180, rounded once to float.
    EXPECT_EQ(sinTable[30], static_cast<float>(std::sin(30.0 * 3.1415926535 * (1.0 / 180.0))));
}

// The tables come from the C library's sin and cos, which round some results differently on other
// processors and libraries: every entry must keep the bits recorded on x86-64 (FNV-1a over the
// little-endian bytes of the sines, then the cosines).
TEST(TrigTables, EveryEntryKeepsItsRecordedBits) {
    BuildTrigTables();
    // 64-bit FNV-1a starting value; each byte is XORed in and the hash is then multiplied by the
    // FNV prime.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto* table : {&sinTable, &cosTable}) {
        for (const float value : *table) {
            const auto bits = std::bit_cast<std::uint32_t>(value);
            // Taking bytes by shifting, lowest first, gives little-endian order on any host.
            for (int shift = 0; shift < 32; shift += 8) {
                hash = (hash ^ ((bits >> shift) & 0xffu)) * 0x100000001b3ull;
            }
        }
    }
    EXPECT_EQ(hash, 0x84a2089be916fe14ull) << std::hex << "got 0x" << hash;
}

// Rotating by 0 about every axis multiplies by exact identity matrices, since sinTable[0] and
// cosTable[0] are exactly 0 and 1, so m must stay bit-identical after the earlier scale,
// translation and rotation.
TEST(Matrix4, RotateByZeroLeavesTheTransformExactlyUnchanged) {
    BuildTrigTables();
    Matrix4 matrix;
    Scale(matrix, 3.0f);
    Translate(matrix, 1.5f, -2.25f, 7.0f);
    Rotate(matrix, 17, 200, 359);
    const MatrixEntries before = matrix.m;
    Rotate(matrix, 0, 0, 0);
    EXPECT_EQ(matrix.m, before);
}

TEST(Matrix4, RotateByNinetyAboutXGivesOnesAndTinyCosines) {
    BuildTrigTables();
    Matrix4 matrix;
    Rotate(matrix, 90, 0, 0);
    const float c = cosTable[90];
    // Starting from identity, m becomes Rx(90) with the table's tiny cosine wherever an exact
    // rotation would hold 0.
    const MatrixEntries expected = {1, 0, 0, 0, 0, c, 1, 0, 0, -1, c, 0, 0, 0, 0, 1};
    EXPECT_EQ(matrix.m, expected);
    EXPECT_NE(matrix.m[5], 0.0f);
    EXPECT_EQ(matrix.work, IdentityEntries()) << "the last matrix built is Rz(0)";
}

TEST(Matrix4, RotatesAboutZFirstThenYThenX) {
    BuildTrigTables();
    // (1, 0, 0) about z by 90 -> (0, 1, 0); about y by 90 it stays; about x by 90 -> (0, 0, 1).
    Matrix4 matrix;
    Rotate(matrix, 90, 90, 90);
    Vertex3D vertex;
    vertex.model = {1.0, 0.0, 0.0, 1.0};
    TransformVertex(matrix, vertex);
    // The tolerance absorbs the nonzero cosines of about 1e-10 left by the short pi.
    EXPECT_NEAR(vertex.transformed.x, 0.0, 1e-9);
    EXPECT_NEAR(vertex.transformed.y, 0.0, 1e-9);
    EXPECT_NEAR(vertex.transformed.z, 1.0, 1e-9);
}

// The vertex (10, 10, 10) is scaled before the offset (40, -40, z) is added: at scale 2 it becomes
// (60, -20, 20 + z), so z -2050 gives -2030; a scaled offset would give other values.
TEST(Matrix4, TranslatesAfterScalingSoTheOffsetIsNotScaled) {
    struct Case { float scale; float z; double x; double y; double expectedZ; };
    const Case cases[] = {
        {1.0f, 0.0f, 50.0, -30.0, 10.0},
        {2.0f, 0.0f, 60.0, -20.0, 20.0},
        {2.0f, -2050.0f, 60.0, -20.0, -2030.0},
        {2.0f, -50.0f, 60.0, -20.0, -30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " z " << c.z);
        Matrix4 matrix;
        Scale(matrix, c.scale);
        Translate(matrix, 40.0f, -40.0f, c.z);
        Vertex3D vertex;
        vertex.model = {10.0, 10.0, 10.0, 1.0};
        // w starts at 7 so the check below shows that TransformVertex writes w, here to 1.
        vertex.transformed.w = 7.0;
        TransformVertex(matrix, vertex);
        EXPECT_EQ(vertex.transformed.x, c.x);
        EXPECT_EQ(vertex.transformed.y, c.y);
        EXPECT_EQ(vertex.transformed.z, c.expectedZ);
        EXPECT_EQ(vertex.transformed.w, 1.0);
    }
}

// At scale 1 the translated m stays exact; SetIdentity resets m but leaves work as Scale(2) left
// it.
TEST(Matrix4, ScaleByOneAndSetIdentityKeepWhatTheySay) {
    Matrix4 matrix;
    Translate(matrix, 3.0f, 4.0f, 5.0f);
    const MatrixEntries translated = matrix.m;
    Scale(matrix, 1.0f);
    EXPECT_EQ(matrix.m, translated);
    Scale(matrix, 2.0f);
    const MatrixEntries work = matrix.work;
    SetIdentity(matrix);
    EXPECT_EQ(matrix.m, IdentityEntries());
    EXPECT_EQ(matrix.work, work);
}

TEST(Matrix4, MultiplyAccumulatesInDoubleAndRoundsOnce) {
    // In float, 1e8 + 1 is 1e8 again and the sum would be 0.
    MatrixEntries left{};
    left[0] = 1e8f;
    left[1] = 1.0f;
    left[2] = -1e8f;
    MatrixEntries right{};
    right[0] = 1.0f;
    right[4] = 1.0f;
    right[8] = 1.0f;
    MatrixEntries out{};
    // out[0] is row 0 of left times column 0 of right, here left[0] + left[1] + left[2]; 1e8 is
    // exact in float, and in double 1e8 + 1 - 1e8 is exactly 1.
    Multiply(out, left, right);
    EXPECT_EQ(out[0], 1.0f);
}

}  // namespace
}  // namespace engine3d
