// The heart and the tetrahedron stored in the program.
#pragma once

namespace quorvane {

// Replace the object (76 vertices and 109 faces; 4 and 4), allocating when
// the arrays are too small. The caller runs PrepareMesh afterwards.
void BuildHeart();
void BuildTetrahedron();

}  // namespace quorvane
