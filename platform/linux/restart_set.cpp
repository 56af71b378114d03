// Restart sets over /proc: processes named by pid and start ticks, asked to end with SIGTERM
// through pidfds (so a reused pid is never signalled) and started again from what /proc
// showed of them.
#include "platform/restart_set.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/linux/child_spawn.h"
#include "platform/linux/proc_files.h"
#include "platform/text.h"

namespace platform {
namespace {

// Codes returned below: 6 for an unknown handle, 2 for a process that ended or does not match, 5
// for another user's process, 234 when the entries are too few, and 351 and 352 for a failed
// shutdown or restart.
constexpr int kInvalidHandle = 6;
constexpr int kGone = 2;
constexpr int kOtherUser = 5;
constexpr int kMoreData = 234;
constexpr int kShutdownFailed = 351;
constexpr int kRestartFailed = 352;
// The most bytes read from /proc/<pid>/status.
constexpr std::size_t kStatusLimit = 64 * 1024;
// The kernel's own limit on arguments and environment together is far below this.
constexpr std::size_t kArgumentLimit = 16 * 1024 * 1024;
const std::string kProc = "/proc";

// The pid and start ticks together name one process. A reused pid has other start ticks, so it
// never matches.
struct Member {
  int pid = 0;
  std::uint64_t startTicks = 0;
};

// What a root needs to start again as it was.
struct RootRecord {
  Member identity;
  std::string executable;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::string folder;
};

// Members come from AddToRestartSet. Roots are added by ShutdownRestartSet for each root it
// signalled, then used and emptied by RestartRestartSet.
struct RestartSet {
  std::vector<Member> members;
  std::vector<RootRecord> roots;
};

// Guards g_sets and g_nextHandle. Every public function holds it for its whole run, including a
// shutdown's wait.
std::mutex g_setsLock;
std::map<std::uint32_t, RestartSet> g_sets;
std::uint32_t g_nextHandle = 1;

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // Moving by construction hands the descriptor over and leaves -1 behind, which lets a vector of
  // them grow.
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Pid 42 gives "/proc/42".
std::string ProcFolder(int pid) { return kProc + "/" + std::to_string(pid); }

// The process still runs as `member`: not ended (a zombie has ended) and started at its time.
bool Runs(const Member& member) {
  ProcStat stat;
  // A process whose stat cannot be read counts as not running.
  if (ReadProcStat(kProc, member.pid, stat) != 0) return false;
  return stat.state != 'Z' && stat.state != 'X' && stat.startTicks == member.startTicks;
}

// A pidfd for `member`, taken before its identity is checked so that it cannot name a
// process that reused the pid; an invalid descriptor when the process has ended.
Descriptor OpenRunning(const Member& member) {
  // If pidfd_open fails for any reason, the member is treated as ended.
  const long fd = syscall(SYS_pidfd_open, member.pid, 0);
  if (fd < 0) return Descriptor();
  Descriptor descriptor(static_cast<int>(fd));
  if (!Runs(member)) return Descriptor();
  return descriptor;
}

// Fails when the exe link is empty, cmdline holds no items, or any read fails. One buffer serves
// both cmdline and environ.
bool RecordRoot(const Member& member, RootRecord& out) {
  const std::string folder = ProcFolder(member.pid);
  std::string bytes;
  out.identity = member;
  if (ReadProcLink(folder + "/exe", out.executable) != 0 || out.executable.empty()) return false;
  if (ReadProcLink(folder + "/cwd", out.folder) != 0) return false;
  if (ReadProcFile(folder + "/cmdline", kArgumentLimit, bytes) != 0) return false;
  out.arguments = SplitNulItems(bytes);
  if (out.arguments.empty()) return false;
  if (ReadProcFile(folder + "/environ", kArgumentLimit, bytes) != 0) return false;
  out.environment = SplitNulItems(bytes);
  // The files must describe the same process as before they were read.
  return Runs(member);
}

RestartSet* Find(std::uint32_t handle) {
  const auto found = g_sets.find(handle);
  return found == g_sets.end() ? nullptr : &found->second;
}

// Builds 32 lowercase hex digits. Each random_device draw gives up to 8 of them, low 4 bits first.
std::wstring RandomKey() {
  std::random_device random;
  std::wstring key;
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  while (key.size() < 32) {
    unsigned value = random();
    for (int i = 0; i < 8 && key.size() < 32; ++i, value >>= 4) key.push_back(kDigits[value & 15]);
  }
  return key;
}

// Waits until every descriptor reports its process's end, or `boundMs` passed.
bool AwaitEnds(std::vector<Descriptor>& running, int boundMs) {
  // A pidfd turns readable when its process ends. Entries with any revents are dropped, including
  // error ones, and the rest are cleared before the next poll. With boundMs 0, poll runs once with
  // no wait. A poll error other than EINTR gives false at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  std::vector<pollfd> watch;
  for (const Descriptor& fd : running) watch.push_back({fd.Get(), POLLIN, 0});
  while (!watch.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready =
        poll(watch.data(), watch.size(), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR) return false;
    std::erase_if(watch, [](const pollfd& item) { return item.revents != 0; });
    for (pollfd& item : watch) item.revents = 0;
    if (ready == 0 && left.count() <= 0) break;
  }
  return watch.empty();
}

}  // namespace

// Handles skip 0, kNoRestartSet and those in use, so even after the counter wraps, a live handle
// is never returned again.
int OpenRestartSet(std::uint32_t& handle, std::wstring& key) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  while (g_nextHandle == kNoRestartSet || g_nextHandle == 0 || g_sets.count(g_nextHandle) != 0) {
    ++g_nextHandle;
  }
  handle = g_nextHandle++;
  g_sets[handle] = RestartSet();
  key = RandomKey();
  return 0;
}

int CloseRestartSet(std::uint32_t handle) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  // An unknown handle erases nothing and gives 6.
  return g_sets.erase(handle) == 1 ? 0 : kInvalidHandle;
}

// Checks run in order: handle, pid above 0 with a readable stat, not a zombie or dead process,
// matching start ticks, readable status, then the same real uid as the caller. Start ticks of 0
// accept whatever /proc shows. An identical pair is kept once.
int AddToRestartSet(std::uint32_t handle, int pid, std::uint64_t startTicks) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  RestartSet* set = Find(handle);
  if (set == nullptr) return kInvalidHandle;
  ProcStat stat;
  if (pid <= 0 || ReadProcStat(kProc, pid, stat) != 0) return kGone;
  if (stat.state == 'Z' || stat.state == 'X') return kGone;
  if (startTicks != 0 && startTicks != stat.startTicks) return kGone;
  std::string status;
  if (ReadProcFile(ProcFolder(pid) + "/status", kStatusLimit, status) != 0) return kGone;
  if (ParseRealUid(status) != static_cast<std::int64_t>(getuid())) return kOtherUser;
  const Member member{pid, stat.startTicks};
  const bool known = std::any_of(set->members.begin(), set->members.end(), [&](const Member& m) {
    return m.pid == member.pid && m.startTicks == member.startTicks;
  });
  if (!known) set->members.push_back(member);
  return 0;
}

// needed counts the members still running. When entries are fewer, 234 comes back with needed set
// and count untouched, so the caller can retry with that many. A failed exe read leaves an empty
// name.
int ListRestartSet(std::uint32_t handle, std::uint32_t& needed, std::span<RestartSetEntry> entries,
                   std::uint32_t& count, std::uint32_t& reasons) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  const RestartSet* set = Find(handle);
  if (set == nullptr) return kInvalidHandle;
  std::vector<Member> running;
  for (const Member& member : set->members) {
    if (Runs(member)) running.push_back(member);
  }
  needed = static_cast<std::uint32_t>(running.size());
  if (running.size() > entries.size()) return kMoreData;
  for (std::size_t i = 0; i < running.size(); ++i) {
    std::string executable;
    ReadProcLink(ProcFolder(running[i].pid) + "/exe", executable);
    entries[i] = RestartSetEntry{running[i].pid, running[i].startTicks, DecodeUtf8(executable)};
  }
  count = needed;
  reasons = 0;
  return 0;
}

// force is ignored, and a negative bound counts as 0. Pidfds are taken for all running members
// first. Only roots, meaning members whose parent is not a member, are signalled, but all of them
// are awaited.
int ShutdownRestartSet(std::uint32_t handle, bool /*force*/, int boundMs) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  RestartSet* set = Find(handle);
  if (set == nullptr) return kInvalidHandle;
  std::vector<Member> members;
  std::vector<Descriptor> running;
  for (const Member& member : set->members) {
    Descriptor fd = OpenRunning(member);
    if (fd.Get() < 0) continue;
    members.push_back(member);
    running.push_back(std::move(fd));
  }
  std::set<int> memberPids;
  for (const Member& member : members) memberPids.insert(member.pid);
  for (std::size_t i = 0; i < members.size(); ++i) {
    ProcStat stat;
    if (ReadProcStat(kProc, members[i].pid, stat) != 0) continue;
    // Children end with their root; asking each of a browser's helpers would race it.
    if (memberPids.count(stat.parentPid) != 0) continue;
    RootRecord record;
    // A root whose details cannot be read is not signalled, so nothing is ended that could not be
    // started again.
    if (!RecordRoot(members[i], record)) continue;
    if (syscall(SYS_pidfd_send_signal, running[i].Get(), SIGTERM, nullptr, 0) != 0) continue;
    set->roots.push_back(std::move(record));
  }
  return AwaitEnds(running, std::max(0, boundMs)) ? 0 : kShutdownFailed;
}

// A root still running with its start ticks is skipped. Each other root is spawned detached with
// its recorded executable, arguments, environment and folder. One failure gives 352, but the rest
// are still tried. Roots are emptied either way, so a second call starts nothing.
int RestartRestartSet(std::uint32_t handle) {
  const std::lock_guard<std::mutex> lock(g_setsLock);
  RestartSet* set = Find(handle);
  if (set == nullptr) return kInvalidHandle;
  int result = 0;
  for (const RootRecord& root : set->roots) {
    if (Runs(root.identity)) continue;
    ChildProcess child;
    if (SpawnChild(root.executable, root.arguments, &root.environment, root.folder,
                   StartMode::Detached, child) != 0) {
      result = kRestartFailed;
    }
  }
  set->roots.clear();
  return result;
}

}  // namespace platform
