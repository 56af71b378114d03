// The built-in dialog templates, transcribed in resources/dialog_templates.inc.
#include <array>

#include "platform/ui.h"

namespace platform {
namespace {

#define QOR_CONTROL(id, kind, text, x, y, w, h, styles, className, customStyle, label) \
  ControlSpec{id, ControlKind::kind, text, x, y, w, h, styles, className, customStyle, label},
#define QOR_END_DIALOG() \
  }                      \
  ;
// Each template's controls become one array: kControls510, kControls112.
#define QOR_DIALOG(id, width, height, caption) constexpr ControlSpec kControls##id[] = {
#include "resources/dialog_templates.inc"
#undef QOR_DIALOG
#undef QOR_END_DIALOG
#undef QOR_CONTROL

#define QOR_DIALOG(id, width, height, caption) \
  DialogTemplate{id, width, height, caption, kControls##id},
#define QOR_CONTROL(...)
#define QOR_END_DIALOG()
const DialogTemplate kTemplates[] = {
#include "resources/dialog_templates.inc"
};
#undef QOR_DIALOG
#undef QOR_END_DIALOG
#undef QOR_CONTROL

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate& dialogTemplate : kTemplates) {
    if (dialogTemplate.id == id) return &dialogTemplate;
  }
  return nullptr;
}

}  // namespace platform
