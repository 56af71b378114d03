// Whether a folder the launcher keeps or reads files in is the running user's alone, judged on
// the folder as opened, never on what a name stood for a moment before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The code a judgement gives a folder that fails the rule.
inline constexpr int kFolderNotTrusted = 1307;

// The part of the rule a folder failed.
enum class FolderFault {
  None,
  Link,           // its own name is a link
  Owner,          // owned by another user
  Mode,           // writable by its group or by others
  MarkerMissing,  // no marker file in it
  MarkerNotFile,  // the marker's name is a link, a folder or anything but a regular file
  MarkerOwner,    // the marker is owned by another user
};

// Which folder was judged: its device and inode.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator==(const FolderIdentity&) const = default;
};

struct FolderJudgement {
  int code = 0;  // 0 passes, kFolderNotTrusted fails, else the opening's error (2, 3, 5 ...)
  FolderFault fault = FolderFault::None;
  std::wstring linkTarget;  // Link: the link's own text
  std::uint32_t owner = 0;  // Owner, MarkerOwner: the owner found
  std::uint32_t mode = 0;   // Mode: the mode bits found (permissions, sticky bit)
  FolderIdentity identity;  // the folder opened, when it could be
};

// Opens the folder `path` names without following a link at its own name (links above it are
// followed, trailing "/" ignored) and judges the folder opened: owned by the running user or by
// root, writable by neither its group nor others. With a `marker` name it must also hold a
// regular file of that name (a link there does not count) owned by the running user or root,
// unless it is the very folder found at `exempt` (a link there is no folder).
FolderJudgement JudgeFolder(std::wstring_view path, std::wstring_view marker = {},
                            std::wstring_view exempt = {});

// The folder at `path` now, a link at its own name not followed; not known when there is none.
FolderIdentity IdentityOfFolder(std::wstring_view path);

// Creates the new file `name` holding `text` in the folder `path` names, when that folder is still
// `identity`, never through a link: 0, 80 when the name exists, kFolderNotTrusted when the folder
// changed, else the error code.
int CreateFileInFolder(std::wstring_view path, const FolderIdentity& identity,
                       std::wstring_view name, std::string_view text);

}  // namespace platform
