// Placeholder: replaced by the height map.
#include "maps/BumpMap.h"
namespace quorvane {
void BuildBumpMap() {}
}  // namespace quorvane
