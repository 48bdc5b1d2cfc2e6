// The ASC reader: the first triangle mesh of a 3D Studio ASCII text file.
#pragma once

namespace quorvane {

// Count pass: sets VertexCount and FaceCount; false when the file cannot be read as ASC.
bool CountAscMesh();
// Read pass: fills Vertices and Faces (allocated for the counts).
void ReadAscMesh();

}  // namespace quorvane
