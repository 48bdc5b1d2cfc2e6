// Placeholder: replaced by the shadow pass.
#include "render/ShadowPass.h"
namespace quorvane {
void ShadowPass() {}
}  // namespace quorvane
