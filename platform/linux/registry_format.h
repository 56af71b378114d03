// The hive file's text: the registry editor's export format in UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/registry_hive.h"

namespace platform::registry {

// The first line that breaks the format, with a fixed reason (never the line's text).
struct HiveProblem {
  int line = 0;
  const char* reason = "";
};

struct ParsedHive {
  std::unique_ptr<HiveKey> root;
  std::optional<HiveProblem> problem;
};

// Reads a hive whose key lines start with `rootName` (any case); an empty text is an empty
// hive. Reading stops at the first malformed line; what came before it is kept.
ParsedHive ParseHive(std::string_view text, std::wstring_view rootName);

// The hive's text: the header, a blank line, the root's comments and a blank line, then every
// key in pre-order (the root only when it has values), each with its values and a blank line,
// and the trailing comments. Other comment lines stand before the key or value line they were
// read before. ParseHive gives back every key, name, case, type, byte, comment and order.
std::string WriteHive(const HiveKey& root, std::wstring_view rootName);

}  // namespace platform::registry
