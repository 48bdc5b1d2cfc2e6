// Placeholder: replaced by face dispatch.
#include "render/DrawBand.h"
namespace quorvane {
void DrawBand(int) {}
void BandWorker(int band) { DrawBand(band); }
}  // namespace quorvane
