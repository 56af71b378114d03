// The two hive files: where they lie, their parsed trees, locked atomic rewrites, and the
// reports of malformed files. Reads take no lock and reuse a file's tree while its device,
// inode, size and mtime are unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/registry_hive.h"

namespace platform::registry {

enum class Hive { Machine, User };

// The hive's file (UTF-8 path): <QOR_MACHINE_HIVE_DIR>/machine.reg (a CMake cache variable)
// and $XDG_CONFIG_HOME (else $HOME/.config)/qorlauncher/user.reg, both in QOR_TEST_REGISTRY_DIR
// when a test-hook build sets it; "" for the user hive when there is no home folder.
std::string HivePath(Hive hive);

// The hive's tree as its file holds it now: a missing file (or location) is an empty hive, a
// malformed one is read up to its bad line; one that is not a regular file (a link to one is)
// or is larger than 64 MiB is not read and counts as empty. Both are reported once per file
// version. 0, or the read failure's code (5 unreadable).
int LoadHive(Hive hive, std::shared_ptr<const HiveKey>& out);

// Edits the tree; returns 0 or a code, and sets `changed` when the file must be rewritten.
using HiveChange = std::function<int(HiveKey& root, bool& changed)>;

// Under an flock on "<hive>.lock": reads the file afresh, applies `change` and, when it changed
// something, replaces the file by a synced temporary file and a rename. 0; `change`'s code; 3 no
// location; 5 (EACCES, EPERM, EROFS) or the errno table's code for a write that failed, the file
// unchanged; 1009 the file is malformed, not a regular file or too large, nothing written.
int ModifyHive(Hive hive, const HiveChange& change);

}  // namespace platform::registry
