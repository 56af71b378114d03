// Writing a hive file: every key in pre-order, each value in the form that reads back exactly,
// the comments read with them in their places.
#include <cstdio>
#include <vector>

#include "platform/linux/registry_format.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform::registry {
namespace {

// Byte lists wrap so that no continued line reaches column 80.
constexpr size_t kMaxLine = 79;

void AppendEscaped(std::string& out, std::wstring_view text) {
  out.push_back('"');
  for (char c : EncodeUtf8(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// Characters on the line being built (UTF-8 continuation bytes do not count).
size_t LineLength(const std::string& out) {
  const size_t start = out.rfind('\n') + 1;
  size_t count = 0;
  for (size_t i = start; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Type 1 data that the quoted form gives back byte for byte and that holds no control character.
bool AsPlainText(const HiveValue& value, std::wstring& text) {
  if (value.type != kTypeString) return false;
  text = FromRegString(value.bytes);
  if (ToRegString(text) != value.bytes) return false;
  for (wchar_t c : text) {
    if (c < L' ' || c == 0x7F) return false;
  }
  return true;
}

void AppendHex(std::string& out, const HiveValue& value) {
  char buffer[32];
  if (value.type == kTypeBinary) {
    out.append("hex:");
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    out.append(buffer);
  }
  size_t length = LineLength(out);
  size_t onLine = 0;
  for (size_t i = 0; i < value.bytes.size(); ++i) {
    const bool more = i + 1 < value.bytes.size();
    std::snprintf(buffer, sizeof buffer, more ? "%02x," : "%02x", value.bytes[i]);
    const size_t width = more ? 3 : 2;
    // Room is kept for the "\" that a following wrap adds.
    if (onLine > 0 && length + width + (more ? 1 : 0) > kMaxLine) {
      out.append("\\\n  ");
      length = 2;
      onLine = 0;
    }
    out.append(buffer);
    length += width;
    ++onLine;
  }
}

void AppendComments(std::string& out, const std::vector<std::wstring>& comments) {
  for (const std::wstring& line : comments) out.append(EncodeUtf8(line)).push_back('\n');
}

void AppendValue(std::string& out, const HiveValue& value) {
  AppendComments(out, value.comments);
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    AppendEscaped(out, value.name);
  }
  out.push_back('=');
  std::wstring text;
  if (AsPlainText(value, text)) {
    AppendEscaped(out, text);
  } else if (std::uint64_t number = 0;
             value.type == kTypeDword && NumberOf(value.type, value.bytes, number)) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(number));
    out.append(buffer);
  } else {
    AppendHex(out, value);
  }
  out.push_back('\n');
}

// The key's line and values, without the comments before it.
void AppendKeyBody(std::string& out, const std::wstring& path, const HiveKey& key) {
  out.push_back('[');
  out.append(EncodeUtf8(path));
  out.append("]\n");
  for (const HiveValue& value : key.values) AppendValue(out, value);
  out.push_back('\n');
}

void AppendKey(std::string& out, const std::wstring& path, const HiveKey& key) {
  AppendComments(out, key.comments);
  AppendKeyBody(out, path, key);
}

}  // namespace

std::string WriteHive(const HiveKey& root, std::wstring_view rootName) {
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  std::wstring path(rootName);
  // The root's comments are the file's head: a blank line keeps them from the first key.
  AppendComments(out, root.comments);
  if (!root.comments.empty()) out.push_back('\n');
  if (!root.values.empty()) AppendKeyBody(out, path, root);
  // Pre-order with a stack of its own, not recursion, so that depth costs no call stack.
  struct Level {
    const HiveKey* key;
    decltype(HiveKey::subkeys)::const_iterator next;
    size_t pathLength;
  };
  std::vector<Level> levels{{&root, root.subkeys.begin(), path.size()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.key->subkeys.end()) {
      levels.pop_back();
      continue;
    }
    const HiveKey& subkey = *(level.next++)->second;
    path.resize(level.pathLength);
    path.append(L"\\").append(subkey.name);
    AppendKey(out, path, subkey);
    levels.push_back({&subkey, subkey.subkeys.begin(), path.size()});
  }
  AppendComments(out, root.trailingComments);
  return out;
}

}  // namespace platform::registry
