// Folder ownership and mode read through a descriptor of the folder, opened without following a
// link at its name, so the answer is about the folder opened, not about whatever the name points
// at a moment later.
#include "platform/folder_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/errno_codes.h"
#include "platform/linux/unique_fd.h"
#include "platform/text.h"

namespace platform {

namespace {

// `path` in UTF-8 without trailing "/": a trailing "/" would make the open follow a link.
std::string NameOf(std::wstring_view path) {
  while (path.size() > 1 && path.back() == L'/') path.remove_suffix(1);
  return EncodeUtf8(path);
}

bool OwnedByUser(const struct stat& status) {
  return status.st_uid == geteuid() || status.st_uid == 0;
}

FolderIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          true};
}

// O_PATH needs no read permission: a folder the user may only search is still judged.
int OpenFolder(const std::string& name, UniqueFd& fd) {
  // O_NOFOLLOW with O_DIRECTORY means a name that is a link never yields a descriptor here, so the
  // checks that follow always see the real folder.
  fd.Reset(open(name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() >= 0) return 0;
  const int openError = errno;
  struct stat status {};
  // Whatever errno the open left, a name that is itself a link is reported as -1, so the caller
  // can tell a link from other failures.
  if (lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return -1;
  // ENOTDIR maps to 3, the same code CreateFolder gives for a missing or non-folder parent. Any
  // other errno goes through ErrorFromErrno.
  return openError == ENOTDIR ? 3 : ErrorFromErrno(openError);
}

// Reads the link's own text into at most 4096 bytes. On any readlink failure it returns an empty
// string, so a judgement can carry an empty linkTarget.
std::wstring LinkText(const std::string& name) {
  std::string target(4096, '\0');
  const ssize_t length = readlink(name.c_str(), target.data(), target.size());
  if (length < 0) return {};
  target.resize(static_cast<std::size_t>(length));
  return DecodeUtf8(target);
}

// Keeps every field already filled in, such as identity, owner and mode, so the caller sees both
// the verdict and what caused it.
FolderJudgement Fail(FolderJudgement judgement, FolderFault fault) {
  judgement.code = kFolderNotTrusted;
  judgement.fault = fault;
  return judgement;
}

}  // namespace

FolderJudgement JudgeFolder(std::wstring_view path, std::wstring_view marker,
                            std::wstring_view exempt) {
  FolderJudgement judgement;
  const std::string name = NameOf(path);
  UniqueFd fd;
  // OpenFolder returns 0, -1 for a link, or a positive error code. Only a link becomes a trust
  // failure; other errors are passed through as plain codes.
  if (const int opened = OpenFolder(name, fd); opened != 0) {
    if (opened > 0) {
      judgement.code = opened;
      return judgement;
    }
    judgement.linkTarget = LinkText(name);
    return Fail(judgement, FolderFault::Link);
  }
  struct stat status {};
  if (fstat(fd.Get(), &status) != 0) {
    judgement.code = ErrorFromErrno(errno);
    return judgement;
  }
  // The identity (device and inode) is taken from the open descriptor. It is set before any check
  // fails, so even a rejected folder reports which folder was judged.
  judgement.identity = IdentityOf(status);
  // The folder must belong to the effective user or to root (uid 0).
  if (!OwnedByUser(status)) {
    judgement.owner = status.st_uid;
    return Fail(judgement, FolderFault::Owner);
  }
  // Any group or other write bit fails the folder. For example, mode 0775 has S_IWGRP set, so the
  // judgement carries mode 0775 and FolderFault::Mode.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    judgement.mode = status.st_mode & 07777;
    return Fail(judgement, FolderFault::Mode);
  }
  // With no marker asked for, or when the folder is the exempt one by identity, the folder is
  // trusted on owner and mode alone.
  if (marker.empty() || (!exempt.empty() && IdentityOfFolder(exempt) == judgement.identity)) {
    return judgement;
  }
  struct stat markerStatus {};
  // The marker is looked up relative to the open descriptor without following a link, so it is
  // checked inside the folder just judged. A link named as the marker fails the S_ISREG test
  // below.
  if (fstatat(fd.Get(), EncodeUtf8(marker).c_str(), &markerStatus, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fail(judgement, FolderFault::MarkerMissing);
  }
  if (!S_ISREG(markerStatus.st_mode)) return Fail(judgement, FolderFault::MarkerNotFile);
  if (!OwnedByUser(markerStatus)) {
    judgement.owner = markerStatus.st_uid;
    return Fail(judgement, FolderFault::MarkerOwner);
  }
  return judgement;
}

// Uses lstat, so a link to a folder, a missing name or a non-folder all give an empty identity.
FolderIdentity IdentityOfFolder(std::wstring_view path) {
  struct stat status {};
  if (lstat(NameOf(path).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  return IdentityOf(status);
}

// Reopens the folder the same way and requires the same device and inode that were recorded
// earlier. The file then goes into the folder that was judged, not into whatever the path names
// now.
int CreateFileInFolder(std::wstring_view path, const FolderIdentity& identity,
                       std::wstring_view name, std::string_view text) {
  UniqueFd folder;
  if (const int opened = OpenFolder(NameOf(path), folder); opened != 0) {
    return opened < 0 ? kFolderNotTrusted : opened;
  }
  struct stat status {};
  if (fstat(folder.Get(), &status) != 0) return ErrorFromErrno(errno);
  if (!identity.known || IdentityOf(status) != identity) return kFolderNotTrusted;
  // O_EXCL with O_NOFOLLOW never reuses an existing name or writes through a link. An existing
  // name gives 80.
  const UniqueFd file(openat(folder.Get(), EncodeUtf8(name).c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) return errno == EEXIST ? 80 : ErrorFromErrno(errno);
  std::size_t written = 0;
  // Loops over short writes and retries on EINTR. A write that returns 0 is reported as EIO, so
  // the loop cannot spin forever.
  while (written < text.size()) {
    const ssize_t n = write(file.Get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ErrorFromErrno(n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace platform
