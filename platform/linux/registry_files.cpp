// Hive files on disk: lock-free cached reads, and rewrites through a replacing file under an
// flock, so that a reader sees either the old file or the new one, never a mix.
#include "platform/linux/registry_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <tuple>

#include "platform/environment.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/registry_format.h"
#include "platform/linux/unique_fd.h"
#include "platform/problem_reports.h"
#include "platform/registry.h"
#include "platform/replacing_file.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

#if !defined(QOR_MACHINE_HIVE_DIR)
#error "QOR_MACHINE_HIVE_DIR names the machine hive's folder"
#endif

namespace platform::registry {
namespace {

// The largest hive file read; anything larger is not read at all.
constexpr off_t kMaxHiveBytes = off_t{64} << 20;
constexpr const char* kTooLarge = "larger than 64 MiB";

// What identifies one version of a file.
using FileStamp = std::tuple<dev_t, ino_t, off_t, time_t, long>;

FileStamp StampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

struct CachedHive {
  FileStamp stamp;
  std::shared_ptr<const HiveKey> root;
};

std::map<std::string, CachedHive>& Cache() {
  static std::map<std::string, CachedHive> cache;
  return cache;
}

std::set<std::pair<std::string, FileStamp>>& Reported() {
  static std::set<std::pair<std::string, FileStamp>> reported;
  return reported;
}

std::shared_ptr<const HiveKey> EmptyHive() {
  static const std::shared_ptr<const HiveKey> empty = std::make_shared<HiveKey>();
  return empty;
}

const wchar_t* RootName(Hive hive) {
  return hive == Hive::Machine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
}

bool IsMissing(int errnoValue) { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

std::string AbsoluteVariable(const wchar_t* name) {
  const std::string value = GetEnv(EncodeUtf8(name)).value_or("");
  return value.starts_with('/') ? value : std::string();
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A hive file as read: its bytes, stamp and permission bits, or why it was not read.
struct HiveFileText {
  std::string bytes;
  FileStamp stamp{};
  mode_t mode = 0;
  const char* refusal = nullptr;  // set: nothing was read and the hive counts as empty
};

// Checks what `info` describes before any byte of it is read; the refusal, or null.
const char* RefusalOf(const struct stat& info) {
  // A FIFO would block, a device may never end; a link to a regular file is fine.
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_size > kMaxHiveBytes) return kTooLarge;
  return nullptr;
}

// Reads the hive file at `path` into `out`: 0 (`out.refusal` tells whether it was read), or an
// errno value.
int ReadHiveFile(const std::string& path, HiveFileText& out) {
  struct stat info;
  // Looked at first so that nothing that is not a regular file is even opened.
  if (stat(path.c_str(), &info) != 0) return errno;
  out.stamp = StampOf(info);
  out.mode = info.st_mode & 07777;
  if ((out.refusal = RefusalOf(info)) != nullptr) return 0;
  // Non-blocking in case the file was swapped for a FIFO since; checked again once open.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) return errno;
  if (fstat(fd.Get(), &info) != 0) return errno;
  out.stamp = StampOf(info);
  out.mode = info.st_mode & 07777;
  if ((out.refusal = RefusalOf(info)) != nullptr) return 0;
  out.bytes.clear();
  out.bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // A file that grows while it is read is held to the same limit.
    if (out.bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxHiveBytes)) {
      out.bytes = std::string();
      out.refusal = kTooLarge;
      return 0;
    }
    out.bytes.append(buffer, static_cast<size_t>(n));
  }
}

// The file's tree; a refused or malformed file is reported once per version of it.
ParsedHive ParseAndReport(Hive hive, const std::string& path, const HiveFileText& file) {
  // A refused file is a problem at no line in particular: none of it is read.
  ParsedHive parsed = file.refusal == nullptr
                          ? ParseHive(file.bytes, RootName(hive))
                          : ParsedHive{std::make_unique<HiveKey>(), HiveProblem{0, file.refusal}};
  if (!parsed.problem || !Reported().emplace(path, file.stamp).second) return parsed;
  const std::wstring subject = L"Registry file " + DecodeUtf8(path);
  const std::wstring reason = DecodeUtf8(parsed.problem->reason);
  ReportProblem(file.refusal != nullptr
                    ? subject + L" is not read (" + reason + L"); it counts as empty."
                    : subject + L": line " + std::to_wstring(parsed.problem->line) +
                          L" is malformed (" + reason + L"); the lines after it are ignored.");
  return parsed;
}

// Creates the missing folders of `folder` with exactly `mode` (the umask does not narrow it);
// 0 or an errno value.
int MakeFolders(const std::string& folder, mode_t mode) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), mode) == 0) {
      if (chmod(part.c_str(), mode) != 0) return errno;
    } else if (errno != EEXIST) {
      return errno;
    }
    if (slash == std::string::npos) return 0;
  }
}

// Writes `text` over `path` through a replacing file; 0 or an error code. A failure leaves
// `path` as it was and nothing beside it.
int ReplaceHiveFile(const std::string& path, const std::string& text, mode_t mode) {
  ReplacingFile file;
  if (const int error = file.OpenNative(path, static_cast<int>(mode))) return error;
  if (const int error = file.Write(text)) return error;
  return file.Commit();
}

}  // namespace

std::string HivePath(Hive hive) {
  if (const auto folder = TestHook(kHookRegistryDir); folder && !folder->empty()) {
    return EncodeUtf8(*folder) + (hive == Hive::Machine ? "/machine.reg" : "/user.reg");
  }
  if (hive == Hive::Machine) return std::string(QOR_MACHINE_HIVE_DIR) + "/machine.reg";
  std::string config = AbsoluteVariable(L"XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = AbsoluteVariable(L"HOME");
    if (home.empty()) return std::string();
    config = home + "/.config";
  }
  return config + "/qorlauncher/user.reg";
}

int LoadHive(Hive hive, std::shared_ptr<const HiveKey>& out) {
  out = EmptyHive();
  const std::string path = HivePath(hive);
  if (path.empty()) return 0;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return IsMissing(errno) ? 0 : ErrorFromErrno(errno);
  }
  const auto cached = Cache().find(path);
  if (cached != Cache().end() && cached->second.stamp == StampOf(info)) {
    out = cached->second.root;
    return 0;
  }
  HiveFileText file;
  if (const int error = ReadHiveFile(path, file)) {
    return IsMissing(error) ? 0 : ErrorFromErrno(error);
  }
  ParsedHive parsed = ParseAndReport(hive, path, file);
  out = std::move(parsed.root);
  Cache()[path] = CachedHive{file.stamp, out};
  return 0;
}

int ModifyHive(Hive hive, const HiveChange& change) {
  const std::string path = HivePath(hive);
  if (path.empty()) return 3;
  // Every user reads the machine's settings; the user's own are theirs alone.
  const mode_t newMode = hive == Hive::Machine ? 0644 : 0600;
  if (const int error = MakeFolders(FolderOf(path), hive == Hive::Machine ? 0755 : 0700)) {
    return ErrorFromErrno(error);
  }
  UniqueFd lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, newMode));
  if (lock.Get() < 0) return ErrorFromErrno(errno);
  while (flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }

  HiveFileText file;
  file.mode = newMode;
  if (const int error = ReadHiveFile(path, file); error != 0 && !IsMissing(error)) {
    return ErrorFromErrno(error);
  }
  ParsedHive parsed = ParseAndReport(hive, path, file);
  if (parsed.problem) return 1009;
  bool changed = false;
  if (const int code = change(*parsed.root, changed); code != 0 || !changed) return code;
  if (const int error = ReplaceHiveFile(path, WriteHive(*parsed.root, RootName(hive)), file.mode)) {
    return error;
  }
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    Cache()[path] = CachedHive{StampOf(info), std::move(parsed.root)};
  }
  return 0;
}

}  // namespace platform::registry
