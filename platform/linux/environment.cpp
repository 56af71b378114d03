// Environment variables through getenv/setenv, with UTF-8 names and values.
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/known_folders.h"
#include "platform/text.h"

namespace platform {
namespace {

// A name must be non-empty with no '=' and no NUL: '=' would split the entry, and a NUL would cut
// the C string short.
template <typename Char>
bool ValidName(std::basic_string_view<Char> name) {
  return !name.empty() && name.find(Char('=')) == std::basic_string_view<Char>::npos &&
         name.find(Char('\0')) == std::basic_string_view<Char>::npos;
}

// Folds only ASCII letters; UTF-8 bytes of other characters fall outside 'A'..'Z' and stay
// unchanged.
template <typename Char>
Char AsciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
bool EqualIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The first variable whose name matches ignoring ASCII case and whose value is not empty.
std::optional<std::wstring> FindVariableIgnoringCase(std::wstring_view name) {
  const std::string wanted = EncodeUtf8(name);
  // Entries are scanned in environ order and the first match wins, so asking for "Path" finds
  // "PATH=/usr/bin".
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view item = *entry;
    const size_t equals = item.find('=');
    // Entries with no '=' or with an empty value are skipped, so an empty value counts as unset.
    if (equals == std::string_view::npos || equals + 1 == item.size()) continue;
    if (EqualIgnoringAsciiCase(item.substr(0, equals), std::string_view(wanted))) {
      return DecodeUtf8(item.substr(equals + 1));
    }
  }
  return std::nullopt;
}

struct FolderVariable {
  std::wstring_view name;
  KnownFolderId folder;
};

// Windows variable names that, when unset, are answered by the matching known folder. The match
// ignores case, and TEMP and TMP both give Temp.
constexpr FolderVariable kFolderVariables[] = {
    {L"USERPROFILE", KnownFolderId::Profile},
    {L"TEMP", KnownFolderId::Temp},
    {L"TMP", KnownFolderId::Temp},
    {L"APPDATA", KnownFolderId::AppData},
    {L"LOCALAPPDATA", KnownFolderId::LocalAppData},
    {L"ProgramFiles", KnownFolderId::ProgramFiles},
};

// Looks up the exact name first, then the same name in any case, then the folder table. At each
// stage an empty value counts as unset.
std::optional<std::wstring> VariableValue(std::wstring_view name) {
  if (!ValidName(name)) return std::nullopt;
  if (auto value = GetEnv(EncodeUtf8(name)); value && !value->empty()) return DecodeUtf8(*value);
  if (auto value = FindVariableIgnoringCase(name)) return value;
  for (const FolderVariable& variable : kFolderVariables) {
    if (EqualIgnoringAsciiCase(variable.name, name)) return KnownFolder(variable.folder);
  }
  return std::nullopt;
}

}  // namespace

// Unlike the expansion lookup, a variable set to "" gives an empty string here, not nothing.
std::optional<std::string> GetEnv(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int SetEnv(std::string_view name, std::string_view value) {
  if (!ValidName(name)) return 87;
  const std::string key(name);
  // Never setenv with "": an empty value means the variable goes.
  if (value.empty()) return unsetenv(key.c_str()) == 0 ? 0 : 87;
  return setenv(key.c_str(), std::string(value).c_str(), 1) == 0 ? 0 : 8;
}

// Replaces each `%name%` pair that has a value, so "%HOME%/x" becomes "/home/u/x". An unknown pair
// is kept with both percent signs, and scanning resumes after its closing one, so "%A%B%" with A
// unknown stays "%A%B%". A lone trailing '%' is kept.
std::wstring ExpandEnvironmentText(std::wstring_view text) {
  std::wstring result;
  size_t position = 0;
  for (;;) {
    const size_t open = text.find(L'%', position);
    const size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring_view::npos) break;
    result.append(text.substr(position, open - position));
    // An empty name, as in "%%", fails ValidName, so "%%" is kept as written.
    if (const auto value = VariableValue(text.substr(open + 1, close - open - 1))) {
      result.append(*value);
    } else {
      result.append(text.substr(open, close + 1 - open));
    }
    position = close + 1;
  }
  result.append(text.substr(position));
  return result;
}

}  // namespace platform
