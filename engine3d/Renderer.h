// engine3d/Renderer.h: transforms, projects and fills the polygons of objects into a 16-bit pixel buffer.
#pragma once
#include <cstdint>

#include "engine3d/Scene3D.h"

namespace engine3d {

// The viewer sits on the z axis at this z and looks towards negative z; points must stay in front.
constexpr double viewerZ = 256.0;

// TransformVertex for every vertex, then the transform back to the identity for the next frame.
void TransformAll(Object3D& object);
// screen = distance * transformed / (256 - z) + centre, in pixels. A vertex at or behind the viewer
// (z >= 256, or not a number) gets non-finite screen coordinates, which the drawing refuses.
void ProjectAll(Object3D& object, float distance, std::int32_t centreX, std::int32_t centreY);
// 1 when the polygon faces away: its first three projected corners do not turn clockwise (y down) with
// a doubled area of at least one pixel. Fewer than three corners also count as a back face.
[[nodiscard]] int IsBackFace(const Object3D& object, const Polygon3D& polygon);
// True when every corner is a vertex of the object with finite screen coordinates that truncate to a
// pixel inside the buffer, and every corner lies in front of the viewer.
[[nodiscard]] bool IsDrawable(const Object3D& object, const Polygon3D& polygon, int rowLength, int height);

// The pixel buffer: `rowLength` pixels per row (the layer's pitch in bytes / 2), `height` rows. Pixels
// are 16-bit, low byte first; the polygon's one-byte colour is stored byte-wise, so most pixels read
// colour x 257 and the last pixel of a span and every pixel of a flat edge step get the low byte only.
// Draws nothing unless every corner truncates to a pixel inside the buffer; no byte outside is written.
void FillPolygon(const Object3D& object, const Polygon3D& polygon, std::uint16_t* pixels, int rowLength,
                 int height);
// Every drawable polygon in file order, skipping back faces when the object asks for it.
void DrawObject(const Object3D& object, std::uint16_t* pixels, int rowLength, int height);
// Every object of the scene in file order; later ones overwrite earlier ones.
void DrawScene(const Scene3D& scene, std::uint16_t* pixels, int rowLength, int height);

}  // namespace engine3d
