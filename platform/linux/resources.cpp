// The string table compiled in from resources/string_table.inc.
#include "platform/resources.h"

#include <string_view>

#include "platform/text.h"

namespace platform {
namespace {

struct Entry {
  unsigned id;
  std::string_view text;
};

constexpr Entry kStringTable[] = {
#define QOR_STRING(id, text) {id, text},
#include "resources/string_table.inc"
#undef QOR_STRING
};

// Its address names the module; any object with static storage in it would do.
const char kModuleAnchor = 0;

}  // namespace

std::optional<std::wstring> FindResourceString(unsigned id) {
  for (const Entry& entry : kStringTable) {
    if (entry.id == id) return DecodeUtf8(entry.text);
  }
  return std::nullopt;
}

const void* ModuleHandle() { return &kModuleAnchor; }

}  // namespace platform
