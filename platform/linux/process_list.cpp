// The process list and the files in use, read from a /proc tree.
#include "platform/process_list.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "platform/linux/errno_codes.h"
#include "platform/linux/proc_files.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kSmallFileLimit = 64 * 1024;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool ParsePid(const char* text, int& pid) {
  // Only decimal digits without a leading zero are accepted, so ".", "self", "0" and "012" are
  // rejected. The per-digit cap keeps the value within int.
  if (*text == '\0' || *text == '0') return false;
  long long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > 0x7FFFFFFF) return false;
  }
  pid = static_cast<int>(value);
  return true;
}

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int ListProcesses(std::vector<ProcessRecord>& out, std::wstring_view procRoot) {
  out.clear();
  const std::string root = EncodeUtf8(procRoot);
  std::unique_ptr<DIR, DirCloser> dir(opendir(root.c_str()));
  if (!dir) return ErrorFromErrno(errno);
  while (const dirent* entry = readdir(dir.get())) {
    ProcessRecord record;
    if (!ParsePid(entry->d_name, record.pid)) continue;
    ProcStat stat;
    // A process whose stat cannot be read or parsed, typically one exiting mid-listing, is left
    // out. A failed status, exe or comm read only leaves that field at its default.
    if (ReadProcStat(root, record.pid, stat) != 0) continue;
    record.parentPid = stat.parentPid;
    record.startTicks = stat.startTicks;
    const std::string folder = root + "/" + entry->d_name;
    std::string text;
    if (ReadProcFile(folder + "/status", kSmallFileLimit, text) == 0) {
      record.realUid = ParseRealUid(text);
    }
    if (ReadProcLink(folder + "/exe", text) == 0) record.executable = DecodeUtf8(text);
    if (ReadProcFile(folder + "/comm", kSmallFileLimit, text) == 0) {
      record.name = DecodeUtf8(TrimLineEnd(text));
    }
    out.push_back(std::move(record));
  }
  return 0;
}

int ListFilesInUse(int pid, std::vector<std::wstring>& out, std::wstring_view procRoot) {
  out.clear();
  const std::string folder = EncodeUtf8(procRoot) + "/" + std::to_string(pid);
  std::string cwd;
  std::string maps;
  int error = ReadProcLink(folder + "/cwd", cwd);
  if (error == 0) error = ReadProcFile(folder + "/maps", kProcMapsLimit, maps);
  // ENOENT or ESRCH means the process is gone and gives 2; any other failure gives 5, the codes
  // the error table describes as file not found and access denied.
  if (error != 0) return error == ENOENT || error == ESRCH ? 2 : 5;
  // The working folder comes first, followed by each mapped file once, in maps order.
  out.push_back(DecodeUtf8(cwd));
  std::set<std::string> seen;
  for (const ProcMapping& mapping : ParseProcMaps(maps)) {
    // A library maps several segments under one path, so `seen` keeps only its first.
    if (mapping.path.empty() || !seen.insert(mapping.path).second) continue;
    out.push_back(DecodeUtf8(mapping.path));
  }
  return 0;
}

}  // namespace platform
