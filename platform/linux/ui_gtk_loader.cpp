// Loads the window module from the program's own folder, never through a search.
#include <dlfcn.h>

#include "platform/linux/ui_back_end.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {

std::unique_ptr<UiBackEnd> MakeGtkUiBackEnd() {
  std::string path = EncodeUtf8(ExecutablePath());
  path.erase(path.find_last_of('/') + 1);
  path += "qorlauncher-gtk.so";
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    ReportUi(1, L"Window module not loaded: " + DecodeUtf8(why != nullptr ? why : "") + L"\n");
    return nullptr;
  }
  // This build carries no adapter for the module's interface.
  dlclose(module);
  ReportUi(1, L"Window module not loaded: interface version not supported\n");
  return nullptr;
}

}  // namespace platform
