/*
 * Builds the accumulated transform m by multiplying it with elementary scale, translation and
 * rotation matrices, which are built in work. Scale and Translate multiply on the right, so they
 * act after what m holds. Rotate multiplies on the left, so it acts before. Each product is built
 * in a separate array because Multiply's output must not alias its inputs. TransformVertex then
 * applies the finished m to a vertex.
 */
#include "engine3d/Matrix4.h"

#include <cstddef>

#include "engine3d/TrigTables.h"

namespace engine3d {
namespace {

// Negative angles wrap upwards: -90 % 360 is -90, plus 360 is 270.
std::size_t TableIndex(int degrees) {
    const int reduced = ((degrees % tableDegrees) + tableDegrees) % tableDegrees;
    return static_cast<std::size_t>(reduced);
}

}  // namespace

void SetIdentity(Matrix4& matrix) { matrix.m = IdentityEntries(); }

void Scale(Matrix4& matrix, float factor) {
    matrix.work = IdentityEntries();
    matrix.work[0] = factor;
    matrix.work[5] = factor;
    matrix.work[10] = factor;
    MatrixEntries product{};
    // Multiplied into a temporary and copied back, since m is also an operand.
    Multiply(product, matrix.m, matrix.work);
    CopyFrom(matrix.m, product);
}

void Translate(Matrix4& matrix, float x, float y, float z) {
    matrix.work = IdentityEntries();
    matrix.work[12] = x;
    matrix.work[13] = y;
    matrix.work[14] = z;
    MatrixEntries product{};
    Multiply(product, matrix.m, matrix.work);
    CopyFrom(matrix.m, product);
}

void Rotate(Matrix4& matrix, int angleX, int angleY, int angleZ) {
    const float sx = sinTable[TableIndex(angleX)];
    const float cx = cosTable[TableIndex(angleX)];
    const float sy = sinTable[TableIndex(angleY)];
    const float cy = cosTable[TableIndex(angleY)];
    const float sz = sinTable[TableIndex(angleZ)];
    const float cz = cosTable[TableIndex(angleZ)];

    MatrixEntries first{};
    // For a row vector this gives y' = y cx - z sx and z' = y sx + z cx. Putting work on the left
    // applies it to points before m.
    matrix.work = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, cx, sx, 0.0f, 0.0f, -sx, cx, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    Multiply(first, matrix.work, matrix.m);

    MatrixEntries second{};
    matrix.work = {cy, 0.0f, -sy, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, sy, 0.0f, cy, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    Multiply(second, matrix.work, first);

    matrix.work = {cz, sz, 0.0f, 0.0f, -sz, cz, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Written straight into m, which is not an operand of this last product.
    Multiply(matrix.m, matrix.work, second);
}

void Multiply(MatrixEntries& out, const MatrixEntries& left, const MatrixEntries& right) {
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Summed left to right starting from the first product (not from +0.0), so the bits are fixed.
            double sum = static_cast<double>(left[4 * i]) * static_cast<double>(right[j]);
            for (std::size_t k = 1; k < 4; ++k) {
                sum += static_cast<double>(left[4 * i + k]) * static_cast<double>(right[4 * k + j]);
            }
            // Rounded to float once per element, after all four terms are summed in double.
            out[4 * i + j] = static_cast<float>(sum);
        }
    }
}

void CopyFrom(MatrixEntries& destination, const MatrixEntries& source) { destination = source; }

void TransformVertex(const Matrix4& matrix, Vertex3D& vertex) {
    const MatrixEntries& m = matrix.m;
    const double x = vertex.model.x;
    const double y = vertex.model.y;
    const double z = vertex.model.z;
    // Each output takes one column of m. Column 3 (entries 3, 7, 11, 15) is never read, so there
    // is no perspective divide here.
    vertex.transformed.x = x * m[0] + y * m[4] + z * m[8] + m[12];
    vertex.transformed.y = x * m[1] + y * m[5] + z * m[9] + m[13];
    vertex.transformed.z = x * m[2] + y * m[6] + z * m[10] + m[14];
    vertex.transformed.w = 1.0;
}

}  // namespace engine3d

