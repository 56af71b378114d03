// The restart through execve, with the arguments the entry kept; what the new process must
// trust travels in a sealed memfd it inherits, never in variables anyone could have set.
#include "platform/self_restart.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/linux/proc_files.h"
#include "platform/linux/random_name.h"
#include "platform/linux/unique_fd.h"
#include "platform/process.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kMarker[] = "QORLAUNCHER_LOADER_RESTART";
constexpr char kHandOverName[] = "qorlauncher-restart";
// The name older launcher versions kept the restart's saved values under.
constexpr std::string_view kOldSavedSuffix = "_QORORIGINAL";
constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// Far above what an environment the system accepts can make a note and the saved values.
constexpr off_t kHandOverLimit = 64 * 1024 * 1024;

std::string_view NameOf(std::string_view item) { return item.substr(0, item.find('=')); }

// What this launcher's own restart handed over: the note and each changed variable's original.
struct HandOver {
  bool restarted = false;
  std::wstring note;
  std::map<std::string, std::string, std::less<>> originals;
};

// The hand-over's bytes: the token, the note and name/original pairs, each ended by NUL (no
// environment text holds one).
std::string HandOverBytes(const std::string& token, std::wstring_view note,
                          const std::vector<SearchVariableChange>& changes) {
  std::string bytes = token + '\0' + EncodeUtf8(note) + '\0';
  for (const SearchVariableChange& change : changes) {
    bytes += change.name + '\0' + change.original + '\0';
  }
  return bytes;
}

// The hand-over the marker names, when it is one this program's restart made: a sealed memfd of
// our name at the descriptor the marker gives, holding the marker's token first. Anything else
// is nothing, and a descriptor not ours is left alone.
std::optional<HandOver> ReadHandOver(std::string_view marker) {
  const size_t colon = marker.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  int fd = -1;
  const char* end = marker.data() + colon;
  if (std::from_chars(marker.data(), end, fd).ptr != end || fd < 0) return std::nullopt;
  const std::string_view token = marker.substr(colon + 1);
  std::string target;
  if (ReadProcLink("/proc/self/fd/" + std::to_string(fd), target) != 0 ||
      target != std::string("/memfd:") + kHandOverName) {
    return std::nullopt;
  }
  struct stat info {};
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (static_cast<unsigned>(seals) & kSeals) != kSeals || fstat(fd, &info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_size > kHandOverLimit) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  std::vector<std::string_view> fields;
  for (size_t start = 0; start < bytes.size();) {
    const size_t nul = bytes.find('\0', start);
    if (nul == std::string::npos) return std::nullopt;
    fields.push_back(std::string_view(bytes).substr(start, nul - start));
    start = nul + 1;
  }
  if (fields.size() < 2 || fields.size() % 2 != 0 || token.empty() || fields[0] != token) {
    return std::nullopt;
  }
  close(fd);
  HandOver handOver;
  handOver.restarted = true;
  handOver.note = DecodeUtf8(fields[1]);
  for (size_t i = 2; i < fields.size(); i += 2) {
    handOver.originals.emplace(std::string(fields[i]), std::string(fields[i + 1]));
  }
  return handOver;
}

// Read once, at the first question: the marker is taken out of the environment whatever it
// held, so no program this one starts sees it.
const HandOver& TheHandOver() {
  static const HandOver handOver = [] {
    const std::optional<std::string> marker = GetEnv(kMarker);
    if (!marker) return HandOver();
    SetEnv(kMarker, "");
    std::optional<HandOver> read = ReadHandOver(*marker);
    return read ? std::move(*read) : HandOver();
  }();
  return handOver;
}

// A sealed in-memory file holding `bytes`, left open across execve; -1 when it cannot be made.
int MakeHandOver(const std::string& bytes) {
  UniqueFd fd(memfd_create(kHandOverName, MFD_ALLOW_SEALING));
  if (fd.Get() < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  if (fcntl(fd.Get(), F_ADD_SEALS, kSeals) != 0) return -1;
  return fd.Release();
}

}  // namespace

int RestartWithout(const std::vector<SearchVariableChange>& changes, std::wstring_view note) {
  if (changes.empty()) return kRestartNothingToChange;
  if (TheHandOver().restarted) return kRestartAlreadyRestarted;
  std::string program;
  if (ReadProcLink("/proc/self/exe", program) != 0) return kRestartNoProgramPath;
  std::vector<std::string> arguments = ArgumentBytes();
  if (arguments.empty()) return kRestartNoArguments;

  const std::string token = RandomFileName("");
  const UniqueFd handOver(MakeHandOver(HandOverBytes(token, note, changes)));
  if (handOver.Get() < 0) return kRestartNoHandOver;

  std::set<std::string, std::less<>> replaced = {kMarker};
  std::vector<std::string> environment;
  for (const SearchVariableChange& change : changes) {
    if (TestHook(kHookRestartKeepsEntries)) break;
    replaced.insert(change.name);
    if (change.value) environment.push_back(change.name + "=" + *change.value);
  }
  environment.push_back(std::string(kMarker) + "=" + std::to_string(handOver.Get()) + ":" + token);
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    if (!replaced.contains(NameOf(*item))) environment.emplace_back(*item);
  }

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& item : environment) envp.push_back(item.data());
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  return errno == E2BIG ? kRestartEnvironmentRefused : kRestartExecFailed;
}

std::optional<std::wstring> TakeRestartNote() {
  const HandOver& handOver = TheHandOver();
  if (!handOver.restarted) return std::nullopt;
  return handOver.note;
}

std::vector<std::string> UserEnvironment() {
  const HandOver& handOver = TheHandOver();
  std::vector<std::string> environment;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const std::string_view name = NameOf(*item);
    const bool oldSaved = name.size() > kOldSavedSuffix.size() && name.ends_with(kOldSavedSuffix);
    if (!oldSaved && !handOver.originals.contains(name)) environment.emplace_back(*item);
  }
  for (const auto& [name, original] : handOver.originals) {
    environment.push_back(name + "=" + original);
  }
  return environment;
}

}  // namespace platform
