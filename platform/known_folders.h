// The user's and the system's special folders, the Linux stand-ins for the Windows ones.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class KnownFolderId {
  Profile,       // $HOME, else the user database
  AppData,       // $XDG_CONFIG_HOME, else Profile/.config
  LocalAppData,  // $XDG_DATA_HOME, else Profile/.local/share
  // The XDG user folders: XDG_<NAME>_DIR of AppData/user-dirs.dirs, else their XDG defaults.
  Desktop,       // Profile/Desktop
  Documents,     // Profile/Documents
  Download,      // Profile/Downloads
  Music,         // Profile/Music
  Pictures,      // Profile/Pictures
  PublicShare,   // Profile/Public
  Templates,     // Profile/Templates
  Videos,        // Profile/Videos
  Temp,          // $TMPDIR, else /tmp
  ProgramFiles,  // /opt
  System,        // the system library folder of the build's architecture
  OsFolder,      // /usr
};

// The folder's absolute path without a trailing "/" (the root stays "/"), or nothing when it
// cannot be found; read afresh at each call. A relative variable counts as unset.
std::optional<std::wstring> KnownFolder(KnownFolderId id);

}  // namespace platform
