// engine3d/Matrix4.h: 4 x 4 transforms for row vectors, and the vertex record they transform.
#pragma once
#include <array>

namespace engine3d {

// 16 floats row by row: element (row i, column j) is entry 4 i + j; translation in entries 12..14.
using MatrixEntries = std::array<float, 16>;

[[nodiscard]] constexpr MatrixEntries IdentityEntries() {
    return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

// A point (x, y, z, 1) maps to (x, y, z, 1) x m.
struct Matrix4 {
    MatrixEntries m = IdentityEntries();     // the accumulated transform
    MatrixEntries work = IdentityEntries();  // the last elementary matrix built by Scale, Translate or Rotate
};

struct Point4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

struct Vertex3D {
    Point4 transformed{0.0, 0.0, 0.0, 1.0};  // model point times the object's transform
    Point4 model;                            // whole numbers from the object file; w is 1 once read
    double screenX = 0.0;                    // pixels, written by the projection
    double screenY = 0.0;
};

// m := identity; work is left as it is.
void SetIdentity(Matrix4& matrix);
// Appends a uniform scale: applied after what m already holds.
void Scale(Matrix4& matrix, float factor);
// Appends a translation: applied after what m already holds, so it is never scaled by it.
void Translate(Matrix4& matrix, float x, float y, float z);
// Prepends Rz(az) x Ry(ay) x Rx(ax): applied before what m holds. Angles in whole degrees, 0..359;
// others are reduced modulo 360. Needs BuildTrigTables.
void Rotate(Matrix4& matrix, int angleX, int angleY, int angleZ);
// out := left x right, each element summed in double and rounded once to float; out must not alias.
void Multiply(MatrixEntries& out, const MatrixEntries& left, const MatrixEntries& right);
void CopyFrom(MatrixEntries& destination, const MatrixEntries& source);
// transformed := (model x, y, z, 1) x m in double; transformed w := 1.
void TransformVertex(const Matrix4& matrix, Vertex3D& vertex);

}  // namespace engine3d
