// Placeholder: replaced by the heart and the tetrahedron.
#include "modelling/BuiltinObjects.h"
namespace quorvane {
void BuildHeart() {}
void BuildTetrahedron() {}
}  // namespace quorvane
