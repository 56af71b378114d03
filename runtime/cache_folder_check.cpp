// The folders the cache cleanup refuses to clean.
#include "runtime/cache_folder_check.h"

#include <utility>

#include "platform/known_folders.h"
#include "platform/resolved_path.h"
#include "runtime/cache_paths.h"

// Each table entry the platform can name becomes a UserFolder, in table order, with its path
// resolved so that it compares with a resolved cleanup folder even when a link leads to it.
std::vector<UserFolder> RunningUsersFolders() {
  using platform::KnownFolderId;
  // The second text is the message part, so a refusal reads "it is the Documents folder".
  static const std::pair<KnownFolderId, const wchar_t*> kFolders[] = {
      {KnownFolderId::Profile, L"the home folder"},
      {KnownFolderId::Desktop, L"the Desktop folder"},
      {KnownFolderId::Documents, L"the Documents folder"},
      {KnownFolderId::Download, L"the Download folder"},
      {KnownFolderId::Music, L"the Music folder"},
      {KnownFolderId::Pictures, L"the Pictures folder"},
      {KnownFolderId::PublicShare, L"the Public share folder"},
      {KnownFolderId::Templates, L"the Templates folder"},
      {KnownFolderId::Videos, L"the Videos folder"},
      {KnownFolderId::AppData, L"the configuration folder"},
      {KnownFolderId::LocalAppData, L"the data folder"},
      {KnownFolderId::Temp, L"the temporary folder"},
      {KnownFolderId::ProgramFiles, L"the programs folder"},
      {KnownFolderId::OsFolder, L"the system folder"},
  };
  std::vector<UserFolder> folders;
  for (const auto& [id, what] : kFolders) {
    // A folder the platform cannot name is left out, so the list can be shorter than the table.
    if (const auto path = platform::KnownFolder(id)) {
      folders.push_back({what, ResolvedOrAsWritten(*path)});
    }
  }
  return folders;
}

std::wstring ResolvedOrAsWritten(std::wstring_view path) {
  std::wstring resolved = platform::ResolvedPath(path);
  // A path that cannot be resolved (for example one that does not exist) is kept as written; the
  // trim below keeps "/" itself, and "/home/u/" becomes "/home/u".
  if (resolved.empty()) resolved = path;
  while (resolved.size() > 1 && resolved.back() == L'/') resolved.pop_back();
  return resolved;
}

CWString CleanupFolderRefusal(std::wstring_view folder, std::span<const UserFolder> userFolders) {
  // An absolute path with no components, such as "/" or "//", is the root.
  if (!folder.empty() && folder.front() == L'/' && PathComponents(folder).empty()) {
    return L"it is the root folder";
  }
  for (const UserFolder& user : userFolders) {
    // Only user folders lying in `folder` count, so a cache below the home folder passes; the
    // first match in table order decides.
    if (!PathWithin(user.path, folder, NameCase::Exact)) continue;
    if (PathWithin(folder, user.path, NameCase::Exact)) return CWString(L"it is " + user.what);
    return CWString(L"it holds " + user.what + L" (" + user.path + L")");
  }
  // An empty text means no refusal.
  return {};
}
