// Removal and renames through unlink(2), rmdir(2), rename(2) and renameat2(2); the pending
// removals record through FileWriter.
#include "platform/file_removal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_faults.h"
#include "platform/file_writer.h"
#include "platform/folders.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {
namespace {

// Looks up an injected fault for this operation and path; when one matches, its code is returned
// before the file system is touched, so each public call below checks it first.
std::optional<int> Fault(std::wstring_view op, std::wstring_view path) {
  if (const auto fault = FindFileFault(op, path)) return fault->code;
  return std::nullopt;
}

// ENOENT as the codes tell it apart: 3 when the folder of `path` is missing too, else 2.
int MissingOrCode(int errnoValue, std::wstring_view path) {
  if (errnoValue != ENOENT) return ErrorFromErrno(errnoValue);
  const size_t slash = path.find_last_of(L'/');
  // With no slash the folder is the working folder, and with only the leading slash it is "/";
  // both are taken as present. For example, "/a" gives slash 0 and so 2.
  if (slash == std::wstring_view::npos || slash == 0) return 2;
  struct stat info;
  const std::string folder = EncodeUtf8(path.substr(0, slash));
  // A folder that is missing, or that is a file, gives 3. For example, "/x/y/f" with "/x/y" absent
  // fails stat and gives 3.
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 2 : 3;
}

// Makes each missing folder of the absolute `path` (0700); what cannot be made shows in the
// caller's next step.
void MakeFolders(const std::wstring& path) {
  // Starts at index 1 so the leading "/" is skipped. For "/a/b" this makes "/a" here and then
  // "/a/b" below. Results are ignored on purpose.
  for (size_t slash = path.find(L'/', 1); slash != std::wstring::npos;
       slash = path.find(L'/', slash + 1)) {
    CreateFolder(path.substr(0, slash), true);
  }
  CreateFolder(path, true);
}

}  // namespace

int RemoveFile(std::wstring_view path) {
  if (const auto code = Fault(kFaultRemove, path)) return *code;
  if (unlink(EncodeUtf8(path).c_str()) == 0) return 0;
  // unlink on a folder fails with EISDIR on Linux, which maps to 5. Every other failure, ENOENT
  // included, goes through MissingOrCode.
  return errno == EISDIR ? 5 : MissingOrCode(errno, path);
}

int ClearReadOnly(std::wstring_view path) {
  // A trailing "/" would make lstat and fchmodat resolve a link at the name.
  while (path.size() > 1 && path.back() == L'/') path.remove_suffix(1);
  const std::string name = EncodeUtf8(path);
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return ErrorFromErrno(errno);
  if (S_ISLNK(info.st_mode)) return 5;
  // Only the owner write bit is added, and only when it is absent. An already writable entry
  // returns 0 without a chmod.
  if ((info.st_mode & S_IWUSR) != 0) return 0;
  // A link put at the name meanwhile is refused by AT_SYMLINK_NOFOLLOW.
  if (fchmodat(AT_FDCWD, name.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) ==
      0) {
    return 0;
  }
  // fchmodat with AT_SYMLINK_NOFOLLOW reports EOPNOTSUPP for a link, so a link swapped in gets the
  // same 5 as one found by lstat.
  return errno == EOPNOTSUPP ? 5 : ErrorFromErrno(errno);
}

int RemoveEmptyFolder(std::wstring_view path) {
  if (const auto code = Fault(kFaultRmdir, path)) return *code;
  if (rmdir(EncodeUtf8(path).c_str()) == 0) return 0;
  // Only EEXIST maps to 145. Missing-folder cases are judged against `path` itself.
  return errno == EEXIST ? 145 : MissingOrCode(errno, path);
}

int RenameNoReplace(std::wstring_view from, std::wstring_view to) {
  if (const auto code = Fault(kFaultRename, from)) return *code;
  // RENAME_NOREPLACE makes the existence check and the rename one step, so an existing `to` fails
  // with EEXIST instead of being replaced. Missing cases are judged against the folder of `from`.
  if (renameat2(AT_FDCWD, EncodeUtf8(from).c_str(), AT_FDCWD, EncodeUtf8(to).c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  switch (errno) {
    case EEXIST:
      return 183;
    case EXDEV:
      return 17;
    default:
      return MissingOrCode(errno, from);
  }
}

int RenameOver(std::wstring_view from, std::wstring_view to) {
  if (const auto code = Fault(kFaultRename, from)) return *code;
  // rename replaces an existing file at `to`. A non-empty folder there fails with ENOTEMPTY or
  // EEXIST, and both give 145.
  if (rename(EncodeUtf8(from).c_str(), EncodeUtf8(to).c_str()) == 0) return 0;
  switch (errno) {
    case EEXIST:
    case ENOTEMPTY:
      return 145;
    case EXDEV:
      return 17;
    default:
      return MissingOrCode(errno, from);
  }
}

std::wstring RemovalRecordPath() {
  const auto localAppData = KnownFolder(KnownFolderId::LocalAppData);
  if (!localAppData || localAppData->empty()) return std::wstring();
  std::wstring folder = *localAppData;
  // A slash is added only when missing, so "/data" and "/data/" both give
  // "/data/qorlauncher/pending-removals".
  if (folder.back() != L'/') folder.push_back(L'/');
  return folder + L"qorlauncher/pending-removals";
}

int ScheduleRemovalAtRestart(std::wstring_view path) {
  // The record separates entries with NUL bytes, so a path holding NUL could split into two
  // entries. Relative or empty paths give 87.
  if (path.empty() || path.front() != L'/' || path.find(L'\0') != std::wstring_view::npos) {
    return 87;
  }
  const std::wstring file = RemovalRecordPath();
  if (file.empty()) return 3;
  // Failures to make the folder show up as Open's error on the next line.
  MakeFolders(file.substr(0, file.rfind(L'/')));
  int error = 0;
  FileWriter record = FileWriter::Open(file, FileWriter::Mode::Append, error);
  if (!record.IsOpen()) return error;
  std::string entry = EncodeUtf8(path);
  // Each entry is the UTF-8 path followed by one NUL. Append mode keeps entries from concurrent
  // runs whole.
  entry.push_back('\0');
  if (record.Write(entry) < 0) return LastError();
  return 0;
}

}  // namespace platform
