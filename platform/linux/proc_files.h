// Reading the files of one /proc entry, shared by the process list and the restart set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the stat file says after the process name.
struct ProcStat {
  char state = 0;  // 'Z' or 'X' once the process has ended
  int parentPid = 0;
  std::uint64_t startTicks = 0;
};

// At most `limit` bytes of the file into `out`: 0, or the errno value.
int ReadProcFile(const std::string& path, std::size_t limit, std::string& out);

// A link's target into `out`, " (deleted)" removed: 0, or the errno value.
int ReadProcLink(const std::string& path, std::string& out);

// Fields 3, 4 and 22 of a stat text, read after its last ")" (the name may hold ")" and
// blanks); false for a text without them.
bool ParseProcStat(std::string_view text, ProcStat& out);

// The stat of `<procRoot>/<pid>`: 0, or the errno value (ENOENT when the process is gone).
int ReadProcStat(const std::string& procRoot, int pid, ProcStat& out);

// The real uid from a status text's "Uid:" line; -1 without one.
std::int64_t ParseRealUid(std::string_view status);

// A maps file is read whole; a large process maps a few thousand files, far more would only be
// a hostile fixture.
constexpr std::size_t kProcMapsLimit = 64 * 1024 * 1024;

// One line of a maps file.
struct ProcMapping {
  std::string_view permissions;  // "r-xp" and the like, within the parsed text
  // What follows the five fields, " (deleted)" taken off: the file stays mapped once removed.
  // "" for an anonymous mapping or a pseudo-file such as "[heap]".
  std::string path;
};

// The mappings of a maps text, one per line.
std::vector<ProcMapping> ParseProcMaps(std::string_view maps);

// NUL-separated items (cmdline, environ); a trailing NUL ends the last item.
std::vector<std::string> SplitNulItems(const std::string& bytes);

}  // namespace platform
