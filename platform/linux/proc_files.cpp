// Bounded reads of /proc files and the parsing of stat, status and NUL-separated lists.
#include "platform/linux/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "platform/linux/unique_fd.h"

namespace platform {
namespace {

// The kernel appends this to a link target or mapped path whose file has been removed.
constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::size_t kStatLimit = 4096;

// Skips leading spaces, tabs and newlines, sets `field` to the run up to the next blank, and
// leaves `text` starting at that blank. For example, "  S 1" gives "S" and leaves " 1". Returns
// false when only blanks remain.
bool NextField(std::string_view& text, std::string_view& field) {
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return false;
  const std::size_t end = text.find_first_of(" \t\n", start);
  field = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  // Success only if from_chars consumes the whole text, so "12x" and "" fail, as does a value
  // outside T's range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Reads at most 64 KiB per call until end of file or `limit` bytes. A longer file is cut short and
// still returns 0. Reads interrupted by a signal are retried, and on an error `out` may keep the
// bytes already read.
int ReadProcFile(const std::string& path, std::size_t limit, std::string& out) {
  out.clear();
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  char buffer[65536];
  while (out.size() < limit) {
    const ssize_t n = read(fd.Get(), buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return 0;
}

int ReadProcLink(const std::string& path, std::string& out) {
  out.clear();
  // Sized one byte past the longest path plus the mark, so a result that fills the whole buffer is
  // taken as truncated.
  char target[PATH_MAX + kDeletedMark.size() + 1];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == sizeof target) return ENAMETOOLONG;
  out.assign(target, static_cast<std::size_t>(n));
  // Strictly longer than the mark, so a target that is only " (deleted)" stays as it is.
  if (out.size() > kDeletedMark.size() && out.ends_with(kDeletedMark)) {
    out.resize(out.size() - kDeletedMark.size());
  }
  return 0;
}

bool ParseProcStat(std::string_view text, ProcStat& out) {
  // The last ")" is used because the name itself may hold one: in "42 (a) b) S 1 …" parsing
  // resumes after "b)".
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return false;
  text.remove_prefix(close + 1);
  std::string_view field;
  ProcStat parsed;
  // After the name: field 3 is the state, field 4 the parent, field 22 the start time.
  for (int number = 3; number <= 22; ++number) {
    if (!NextField(text, field)) return false;
    if (number == 3) {
      if (field.size() != 1) return false;
      parsed.state = field.front();
    } else if (number == 4) {
      if (!ParseNumber(field, parsed.parentPid)) return false;
    } else if (number == 22) {
      if (!ParseNumber(field, parsed.startTicks)) return false;
    }
  }
  // `out` is written only after all three fields parse, so on failure it keeps its old value.
  out = parsed;
  return true;
}

int ReadProcStat(const std::string& procRoot, int pid, ProcStat& out) {
  std::string text;
  const int error = ReadProcFile(procRoot + "/" + std::to_string(pid) + "/stat", kStatLimit, text);
  if (error != 0) return error;
  // A stat file that reads empty or cut short belongs to a process on its way out.
  return ParseProcStat(text, out) ? 0 : ENOENT;
}

// Only the first "Uid:" line counts, and its first number is the real uid. A missing line, a
// non-numeric value or a negative value gives -1.
std::int64_t ParseRealUid(std::string_view status) {
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    if (line.starts_with("Uid:")) {
      line.remove_prefix(4);
      std::string_view field;
      std::int64_t uid = -1;
      if (NextField(line, field) && ParseNumber(field, uid) && uid >= 0) return uid;
      return -1;
    }
    at = end + 1;
  }
  return -1;
}

std::vector<ProcMapping> ParseProcMaps(std::string_view maps) {
  std::vector<ProcMapping> mappings;
  std::size_t at = 0;
  // A trailing newline adds no entry, but a blank line in the middle yields a mapping with empty
  // permissions and path.
  while (at < maps.size()) {
    std::size_t end = maps.find('\n', at);
    if (end == std::string_view::npos) end = maps.size();
    std::string_view line = maps.substr(at, end - at);
    at = end + 1;
    // The entry is added before parsing, so even a malformed line yields one. `permissions` views
    // into `maps`, which must outlive the result.
    ProcMapping& mapping = mappings.emplace_back();
    std::string_view field;
    for (int number = 1; number <= 5; ++number) {
      if (!NextField(line, field)) break;
      if (number == 2) mapping.permissions = field;
    }
    const std::size_t start = line.find_first_not_of(' ');
    // The path runs from the first non-blank after the fifth field to the line end, so blanks
    // inside file names are kept. Anything not starting with "/" leaves the path empty.
    if (start == std::string_view::npos || line[start] != '/') continue;
    mapping.path.assign(line.substr(start));
    if (mapping.path.ends_with(kDeletedMark)) {
      mapping.path.resize(mapping.path.size() - kDeletedMark.size());
    }
  }
  return mappings;
}

// Empty items between adjacent NULs are kept, but a trailing NUL adds none: "a\0\0b\0" gives "a",
// "", "b".
std::vector<std::string> SplitNulItems(const std::string& bytes) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    items.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return items;
}

}  // namespace platform
