// A child for process tests: records what it was started with into $PROBE_RECORD (NUL-separated
// "key=value" items: each argument, the folder, the session and process ids, each open
// descriptor with its target, $PROBE_VAR's variable), then sleeps $PROBE_SLEEP seconds and
// exits with $PROBE_EXIT. Built a second time as the fake cached launcher, carrying a version
// marker as a launcher does.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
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
