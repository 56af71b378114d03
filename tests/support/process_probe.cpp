// A child for process tests: records what it was started with into $PROBE_RECORD (NUL-separated
// "key=value" items: each argument, the folder, the session and process ids, each open
// descriptor with its target, $PROBE_VAR's variable), then sleeps $PROBE_SLEEP seconds and
// exits with $PROBE_EXIT. Built a second time as the fake cached launcher, carrying a version
// marker as a launcher does.
//
// As a stand-in browser: $PROBE_MAP names a file it maps; with $PROBE_CHILD it forks a child of
// the same name; with $PROBE_LOG it appends "start <pid>" there and, on SIGTERM, ends its child,
// appends "TERM <pid>" and exits 0, unless $PROBE_IGNORE_TERM makes it ignore SIGTERM.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(QOR_PROBE_VERSION)
__attribute__((used)) const char kVersionMarker[] = "QOR_VERSION_IDENT=" QOR_PROBE_VERSION;
#endif

void Add(std::string& record, const std::string& key, const std::string& value) {
  record.append(key).append("=").append(value).push_back('\0');
}

std::string OpenDescriptors() {
  std::string listed;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return listed;
  const int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    listed.append(entry->d_name).append(":").append(n > 0 ? target : "?").append(";");
  }
  closedir(folder);
  return listed;
}

// What the SIGTERM handler needs, prepared before it is installed.
pid_t g_child = 0;
int g_logFd = -1;
char g_termLine[32] = {};

void OnTerm(int) {
  if (g_child > 0) {
    kill(g_child, SIGTERM);
    waitpid(g_child, nullptr, 0);
  }
  if (write(g_logFd, g_termLine, std::strlen(g_termLine)) < 0) _exit(1);
  _exit(0);
}

void AppendLine(int fd, const std::string& line) {
  if (write(fd, line.data(), line.size()) < 0) std::perror("probe log");
}

void MapFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info = {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0 ||
      mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0) ==
          MAP_FAILED) {
    std::perror("probe map");
  }
  if (fd >= 0) close(fd);
}

// Starts the stand-in browser's helper: the same program under the same name, ended by the
// default action of SIGTERM.
void ForkChild() {
  g_child = fork();
  if (g_child != 0) return;
  signal(SIGTERM, SIG_DFL);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("PROBE_MAP")) MapFile(path);
  if (std::getenv("PROBE_CHILD") != nullptr) ForkChild();
  if (const char* path = std::getenv("PROBE_LOG")) {
    g_logFd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    AppendLine(g_logFd, "start " + std::to_string(getpid()) + "\n");
    std::snprintf(g_termLine, sizeof g_termLine, "TERM %d\n", static_cast<int>(getpid()));
    signal(SIGTERM, std::getenv("PROBE_IGNORE_TERM") != nullptr ? SIG_IGN : OnTerm);
  }
  std::string record;
  for (int i = 1; i < argc; ++i) Add(record, "arg", argv[i]);
  char folder[PATH_MAX] = {};
  Add(record, "cwd", getcwd(folder, sizeof folder) != nullptr ? folder : "?");
  Add(record, "pid", std::to_string(getpid()));
  Add(record, "sid", std::to_string(getsid(0)));
  Add(record, "fds", OpenDescriptors());
  if (const char* name = std::getenv("PROBE_VAR")) {
    const char* value = std::getenv(name);
    Add(record, "var", value != nullptr ? value : "(unset)");
  }
  if (const char* path = std::getenv("PROBE_RECORD")) {
    const std::string temporary = std::string(path) + ".tmp";
    if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
      std::fwrite(record.data(), 1, record.size(), file);
      std::fclose(file);
      std::rename(temporary.c_str(), path);
    }
  }
  if (const char* seconds = std::getenv("PROBE_SLEEP")) sleep(std::atoi(seconds));
  const char* code = std::getenv("PROBE_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
