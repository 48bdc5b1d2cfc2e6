// The 3DS reader: the triangle meshes of ObjectFileBuffer, merged into one object.
#pragma once

namespace quorvane {

// Count pass: sets VertexCount and FaceCount to the totals; false (counts 0)
// for a buffer that is not a 3DS file of exactly ObjectFileSize bytes.
bool Count3dsMesh();
// Read pass: fills Vertices and Faces (allocated for the counted totals).
void Read3dsMesh();

}  // namespace quorvane
