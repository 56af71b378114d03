// Special folders from the environment, the XDG user-dirs file and the user database.
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/problem_reports.h"
#include "platform/text.h"

namespace platform {
namespace {

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

// Empty or relative values count as absent, so the caller falls back.
std::optional<std::wstring> AbsoluteOrNothing(std::wstring path) {
  if (path.empty() || path.front() != L'/') return std::nullopt;
  return WithoutTrailingSlash(std::move(path));
}

std::optional<std::wstring> AbsoluteVariable(std::wstring_view name) {
  const auto value = GetEnv(EncodeUtf8(name));
  if (!value) return std::nullopt;
  return AbsoluteOrNothing(DecodeUtf8(*value));
}

std::optional<std::wstring> JoinUnder(const std::optional<std::wstring>& base,
                                      std::wstring_view leaf) {
  if (!base) return std::nullopt;
  std::wstring path = *base;
  // The base is absolute and never empty here. A root base "/" with ".config" gives "/.config".
  if (path.back() != L'/') path.push_back(L'/');
  path.append(leaf);
  return path;
}

// HOME wins when it is absolute. Otherwise the user database is read, with a 16384-byte buffer
// when sysconf gives no size.
std::optional<std::wstring> ProfileFolder() {
  if (auto home = AbsoluteVariable(L"HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return AbsoluteOrNothing(DecodeUtf8(found->pw_dir));
}

std::optional<std::wstring> AppDataFolder() {
  if (auto config = AbsoluteVariable(L"XDG_CONFIG_HOME")) return config;
  return JoinUnder(ProfileFolder(), L".config");
}

// The desktop writes user-dirs.dirs in well under 1 KiB; a longer file is not its.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The last report on the user folders file; cleared once the file reads again or is gone.
std::wstring& LastUserDirsReport() {
  // A function-local static, so it lasts the whole run.
  static std::wstring report;
  return report;
}

// Says once, while the same reason holds, why the user folders file went unread.
void ReportUnreadUserDirs(const std::wstring& file, int error) {
  std::wstring why;
  // 8 comes from the size limit, and 5 from a file that is not regular.
  if (error == 8) {
    why = L"larger than " + std::to_wstring(kMaxUserDirsBytes) + L" bytes";
  } else if (error == 5) {
    why = L"not a regular file, or not readable";
  } else {
    why = L"error " + std::to_wstring(error);
  }
  const std::wstring report =
      L"User folders file " + file + L" is not read (" + why + L"); the default folders are used.";
  // The same report is not repeated. A different reason replaces the old one and is reported.
  if (report == LastUserDirsReport()) return;
  LastUserDirsReport() = report;
  ReportProblem(report);
}

// user-dirs.dirs as read whole: only a regular file of at most kMaxUserDirsBytes (a FIFO would
// hang the start, a device never end); nothing when it is missing or refused.
std::optional<std::string> UserDirsText(const std::wstring& file) {
  std::string bytes;
  const int error = ReadWholeFile(file, bytes, kMaxUserDirsBytes);
  // Codes 2 and 3 count as a missing file, which is normal and clears the last report without
  // saying anything.
  const bool missing = error == 2 || error == 3;
  if (error == 0 || missing) {
    LastUserDirsReport().clear();
    if (error == 0) return bytes;
  } else {
    ReportUnreadUserDirs(file, error);
  }
  return std::nullopt;
}

// The last `key` assignment ("XDG_DESKTOP_DIR" ...) of user-dirs.dirs (a shell fragment), "$HOME"
// at its start replaced by the profile folder.
std::optional<std::wstring> FromUserDirs(std::string_view key) {
  const auto file = JoinUnder(AppDataFolder(), L"user-dirs.dirs");
  if (!file) return std::nullopt;
  const std::optional<std::string> text = UserDirsText(*file);
  if (!text) return std::nullopt;
  std::optional<std::string> value;
  const std::string assignment = std::string(key) + "=";
  // Every matching line is read, and later ones overwrite `value`, so the last assignment wins.
  for (size_t lineStart = 0; lineStart < text->size();) {
    size_t lineEnd = text->find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text->size();
    const std::string_view line = std::string_view(*text).substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, assignment.size(), assignment) != 0) {
      continue;
    }
    std::string_view entry = line.substr(start + assignment.size());
    // A quoted value runs to the closing quote, or to the end of the line if there is none. An
    // unquoted value stops at a blank or carriage return. For example,
    // XDG_DESKTOP_DIR="$HOME/Desktop" gives $HOME/Desktop.
    if (!entry.empty() && entry.front() == '"') {
      const size_t close = entry.find('"', 1);
      entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      entry = entry.substr(0, entry.find_first_of(" \t\r"));
    }
    value = std::string(entry);
  }
  if (!value) return std::nullopt;
  std::wstring path = DecodeUtf8(*value);
  const std::wstring_view home = L"$HOME";
  // $HOME is replaced only as the whole first component. With profile "/p", "$HOME/Work" becomes
  // "/p/Work", while "$HOMEX" is left alone and fails the absolute test.
  if (path.compare(0, home.size(), home) == 0 &&
      (path.size() == home.size() || path[home.size()] == L'/')) {
    const auto profile = ProfileFolder();
    if (!profile) return std::nullopt;
    path = WithoutTrailingSlash(*profile + path.substr(home.size()));
  }
  // A result that is not absolute gives nothing, so UserFolder falls back to the default under the
  // profile.
  return AbsoluteOrNothing(path);
}

// An XDG user folder: its user-dirs.dirs entry, else its default below the profile.
std::optional<std::wstring> UserFolder(std::string_view key, std::wstring_view fallback) {
  if (auto folder = FromUserDirs(key)) return folder;
  return JoinUnder(ProfileFolder(), fallback);
}

}  // namespace

std::optional<std::wstring> KnownFolder(KnownFolderId id) {
  switch (id) {
    case KnownFolderId::Profile:
      return ProfileFolder();
    case KnownFolderId::AppData:
      return AppDataFolder();
    case KnownFolderId::LocalAppData:
      if (auto data = AbsoluteVariable(L"XDG_DATA_HOME")) return data;
      return JoinUnder(ProfileFolder(), L".local/share");
    case KnownFolderId::Desktop:
      return UserFolder("XDG_DESKTOP_DIR", L"Desktop");
    case KnownFolderId::Documents:
      return UserFolder("XDG_DOCUMENTS_DIR", L"Documents");
    case KnownFolderId::Download:
      return UserFolder("XDG_DOWNLOAD_DIR", L"Downloads");
    case KnownFolderId::Music:
      return UserFolder("XDG_MUSIC_DIR", L"Music");
    case KnownFolderId::Pictures:
      return UserFolder("XDG_PICTURES_DIR", L"Pictures");
    case KnownFolderId::PublicShare:
      return UserFolder("XDG_PUBLICSHARE_DIR", L"Public");
    case KnownFolderId::Templates:
      return UserFolder("XDG_TEMPLATES_DIR", L"Templates");
    case KnownFolderId::Videos:
      return UserFolder("XDG_VIDEOS_DIR", L"Videos");
    case KnownFolderId::Temp:
      // TMPDIR is used only when absolute, otherwise /tmp.
      if (auto temp = AbsoluteVariable(L"TMPDIR")) return temp;
      return std::wstring(L"/tmp");
    case KnownFolderId::ProgramFiles:
      return std::wstring(L"/opt");
    case KnownFolderId::System:
      // QOR_MULTIARCH is a string literal joined onto "/usr/lib/" when the code is compiled.
      return DecodeUtf8("/usr/lib/" QOR_MULTIARCH);
    case KnownFolderId::OsFolder:
      return std::wstring(L"/usr");
  }
  // Reached only for a value outside the listed ids.
  return std::nullopt;
}

}  // namespace platform
