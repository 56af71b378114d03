// The scripted dialog back end that tests drive: steps in, a record of what was shown out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace platform {

struct ScriptedControl {
  int id = 0;
  std::wstring text;
  bool enabled = false;
  bool visible = false;
  bool checked = false;
};

// A dialog as the script saw it: controls, focus and the pixels of control 529.
struct ScriptedView {
  int templateId = 0;
  std::vector<ScriptedControl> controls;
  int focus = 0;
  bool hasSmallIcon = false;
  PixelBuffer header;
  // The control `id`, or null.
  const ScriptedControl* Find(int id) const;
};

struct ScriptedMessage {
  bool owned = false;
  std::wstring ownerCaption;
  std::wstring text;
  std::wstring caption;
  MessageIcon icon = MessageIcon::Error;
};

struct ScriptRecord {
  std::vector<ScriptedView> shown;      // each dialog when first shown
  std::vector<ScriptedView> afterStep;  // the live dialog after each step
  std::vector<ScriptedMessage> messages;
  std::vector<std::wstring> questions;  // captions and texts, "caption: text"
  std::wstring fault;                   // why retrieval failed, empty when it did not
};

// Makes the script `steps` (one step a line) the back end of this process, replacing any.
void UseUiScript(std::string_view steps);

// What the script back end saw so far.
const ScriptRecord& UiScriptRecord();

// Makes FindImage(`id`) find nothing while `missing` holds.
void SetImageMissing(int id, bool missing);

// Forgets the chosen back end, so that the next window chooses again.
void ResetUiBackEnd();

}  // namespace platform
