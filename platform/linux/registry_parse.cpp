// Reading a hive file: line by line, stopping at the first line that breaks the format.
#include <cstdint>
#include <vector>

#include "platform/linux/registry_format.h"
#include "platform/linux/registry_names.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform::registry {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::wstring_view TrimBlanks(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  return text;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// 1 to 8 hex digits and nothing else.
bool ReadHexNumber(std::wstring_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 8) return false;
  out = 0;
  for (wchar_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    out = (out << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A double-quoted text at `pos` with the escapes \\ and \"; `pos` ends after the closing quote.
bool ReadQuoted(std::wstring_view line, size_t& pos, std::wstring& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != L'"') return false;
  for (++pos; pos < line.size(); ++pos) {
    const wchar_t c = line[pos];
    if (c == L'"') {
      ++pos;
      return true;
    }
    if (c == L'\\') {
      if (++pos >= line.size() || (line[pos] != L'\\' && line[pos] != L'"')) return false;
    }
    out.push_back(line[pos]);
  }
  return false;
}

// Comma-separated pairs of hex digits; an empty list is no bytes.
bool ReadByteList(std::wstring_view list, std::vector<std::uint8_t>& out) {
  out.clear();
  if (list.empty()) return true;
  for (;;) {
    const size_t comma = list.find(L',');
    const std::wstring_view item = TrimBlanks(list.substr(0, comma));
    if (item.size() != 2) return false;
    const int high = HexDigit(item[0]);
    const int low = HexDigit(item[1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    if (comma == std::wstring_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

class HiveReader {
 public:
  HiveReader(std::string_view text, std::wstring_view rootName)
      : text_(text), rootName_(FoldName(rootName)) {
    if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  }

  ParsedHive Read() {
    ParsedHive result;
    result.root = std::make_unique<HiveKey>();
    root_ = result.root.get();
    std::wstring line;
    bool headerSeen = false;
    while (NextLine(line)) {
      const std::wstring_view trimmed = TrimBlanks(line);
      if (!headerSeen) {
        if (trimmed.empty()) continue;
        if (EncodeUtf8(trimmed) != kHeader) {
          Fail("missing header");
          break;
        }
        headerSeen = true;
        continue;
      }
      if (trimmed.empty()) {
        // Comments ended by a blank line before any key speak for the whole file.
        if (!keySeen_) TakeComments(root_->comments);
        continue;
      }
      if (trimmed.front() == L';') {
        KeepComment(trimmed);
        continue;
      }
      if (!(trimmed.front() == L'[' ? ReadKeyLine(trimmed) : ReadValueLine(trimmed))) break;
    }
    root_->trailingComments = std::move(comments_);
    result.problem = problem_;
    return result;
  }

 private:
  // The next line without its line end; false at the end of the text or on a line that is
  // not UTF-8 (reported).
  bool NextLine(std::wstring& line) {
    if (problem_ || text_.empty()) return false;
    const size_t end = text_.find('\n');
    std::string_view bytes = text_.substr(0, end);
    text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    ++lineNumber_;
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    line = DecodeUtf8(bytes);
    if (EncodeUtf8(line) != bytes) {
      Fail("not UTF-8");
      return false;
    }
    return true;
  }

  // A comment belongs to the key or value line after it; a carriage return at its end is a line
  // end, not text, so that writing it back gives the same line.
  void KeepComment(std::wstring_view line) {
    while (line.ends_with(L'\r')) line.remove_suffix(1);
    comments_.emplace_back(line);
  }

  void TakeComments(std::vector<std::wstring>& into) {
    into.insert(into.end(), comments_.begin(), comments_.end());
    comments_.clear();
  }

  bool Fail(const char* reason) {
    if (!problem_) problem_ = HiveProblem{lineNumber_, reason};
    return false;
  }

  bool ReadKeyLine(std::wstring_view line) {
    if (line.size() < 2 || line.back() != L']') return Fail("bad key line");
    const std::wstring_view inner = line.substr(1, line.size() - 2);
    const size_t slash = inner.find(L'\\');
    if (FoldName(inner.substr(0, slash)) != rootName_) return Fail("bad key line");
    const std::wstring_view sub =
        slash == std::wstring_view::npos ? std::wstring_view() : inner.substr(slash + 1);
    // Counted before splitting: a long line of short names must not become a huge path.
    if (KeyPathDepth(sub) > kMaxKeyDepth) return Fail("key too deep");
    std::vector<std::wstring> path;
    if (SplitKeyPath(sub, path) != 0) return Fail("bad key line");
    current_ = root_;
    for (const std::wstring& name : path) current_ = &current_->EnsureSubkey(name);
    keySeen_ = true;
    // The file's head and the root's own line share the root's comments, written at the head.
    TakeComments(current_->comments);
    return true;
  }

  bool ReadValueLine(std::wstring_view line) {
    if (current_ == nullptr) return Fail("value outside a key");
    std::wstring name;
    size_t pos = 0;
    if (line.front() == L'@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, name) || !IsValidValueName(name)) {
      return Fail("bad value line");
    }
    std::wstring_view rest = TrimBlanks(line.substr(pos));
    if (rest.empty() || rest.front() != L'=') return Fail("bad value line");
    rest = TrimBlanks(rest.substr(1));

    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
    if (!rest.empty() && rest.front() == L'"') {
      std::wstring text;
      size_t end = 0;
      if (!ReadQuoted(rest, end, text) || end != rest.size()) return Fail("bad value line");
      type = kTypeString;
      bytes = ToRegString(text);
    } else if (rest.starts_with(L"dword:")) {
      std::uint32_t number = 0;
      if (!ReadHexNumber(rest.substr(6), number)) return Fail("bad value line");
      type = kTypeDword;
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(number >> shift));
    } else if (!ReadHexValue(rest, type, bytes)) {
      return false;
    }
    current_->SetValue(name, type, bytes);
    TakeComments(current_->FindValue(name)->comments);
    return true;
  }

  // hex: (binary) or hex(N): (type N in hex), its byte list continued over lines ending ",\".
  bool ReadHexValue(std::wstring_view data, std::uint32_t& type, std::vector<std::uint8_t>& bytes) {
    std::wstring_view list;
    if (data.starts_with(L"hex:")) {
      type = kTypeBinary;
      list = data.substr(4);
    } else if (data.starts_with(L"hex(")) {
      const size_t close = data.find(L')');
      if (close == std::wstring_view::npos || !ReadHexNumber(data.substr(4, close - 4), type) ||
          data.substr(close + 1, 1) != L":") {
        return Fail("bad value line");
      }
      list = data.substr(close + 2);
    } else {
      return Fail("bad value line");
    }
    std::wstring joined(list);
    std::wstring next;
    while (!joined.empty() && joined.back() == L'\\') {
      joined.pop_back();
      if (!NextLine(next)) return Fail("unfinished hex list");
      joined.append(TrimBlanks(next));
    }
    if (!ReadByteList(joined, bytes)) return Fail("bad hex list");
    return true;
  }

  std::string_view text_;
  std::wstring rootName_;
  HiveKey* root_ = nullptr;
  HiveKey* current_ = nullptr;
  int lineNumber_ = 0;
  std::vector<std::wstring> comments_;  // read, not yet given to the line they precede
  bool keySeen_ = false;
  std::optional<HiveProblem> problem_;
};

}  // namespace

ParsedHive ParseHive(std::string_view text, std::wstring_view rootName) {
  return HiveReader(text, rootName).Read();
}

}  // namespace platform::registry
