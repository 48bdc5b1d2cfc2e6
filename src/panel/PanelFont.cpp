// Placeholder: replaced by the generated font sheet.
#include "panel/PanelFont.h"
namespace quorvane {
const uint8_t PanelFont[PanelFontSize] = {};
}  // namespace quorvane
