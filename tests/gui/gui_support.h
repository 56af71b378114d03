// Test helper for the window tests: whether a display and xdotool are at hand, a user at the
// keyboard through xdotool, and the snapshots the window module writes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qortest {

// True when a display is named and xdotool is installed.
inline bool GuiAvailable() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' && access("/usr/bin/xdotool", X_OK) == 0;
}

// Runs `argv` (no shell) and returns its exit code, -1 when it did not run or exit.
inline int RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Waits up to 20 seconds for `path` to exist.
inline bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Focuses the window titled `title`, then plays each xdotool action ({"type", text},
// {"key", name}) into it, one call each (type takes every argument after it); 0 when all ran.
inline int ActOnWindow(const std::string& title,
                       std::initializer_list<std::pair<std::string, std::string>> actions) {
  int failed = RunTool(
      {"xdotool", "search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"});
  for (const auto& [verb, argument] : actions) {
    failed = failed != 0 ? failed : RunTool({"xdotool", verb, argument});
  }
  return failed;
}

// A fresh folder for one test's snapshots in the build's artifacts.
inline std::string SnapshotFolder(const std::string& name) {
  const std::string folder = std::string(QOR_ARTIFACTS_DIR) + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The display settings a window run needs, from this process's environment.
inline std::vector<std::pair<std::string, std::string>> DisplayEnv(const std::string& snapshots) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"GDK_BACKEND", "x11"}, {"GDK_SCALE", "1"},     {"GTK_THEME", "Adwaita"},
      {"NO_AT_BRIDGE", "1"},  {"QOR_TEST_UI", "gtk"}, {"QOR_TEST_UI_SNAPSHOT_DIR", snapshots}};
  for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  }
  return env;
}

// True when the snapshot's top shows the banner's pixels.
inline bool ShowsBanner(const std::string& snapshot) {
  return RunTool({"python3", QOR_PNG_CHECK, snapshot, QOR_BANNER_PNG}) == 0;
}

}  // namespace qortest
