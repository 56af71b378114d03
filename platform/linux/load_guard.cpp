// Later library loads judged first: the program defines dlopen and dlmopen and exports them (its
// dynamic list), so that every library's call comes here before the C library's own.
#include "platform/load_guard.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

std::atomic<LoadJudge> g_judge{nullptr};
std::atomic<LoadRefusal> g_refuse{nullptr};

using OpenFunction = void* (*)(const char*, int);
using OpenInFunction = void* (*)(Lmid_t, const char*, int);

// The next definitions after the program's: the C library's (or a sanitizer's in front of it).
OpenFunction NextOpen() {
  static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "dlopen"));
  return next;
}

OpenInFunction NextOpenIn() {
  static const auto next = reinterpret_cast<OpenInFunction>(dlsym(RTLD_NEXT, "dlmopen"));
  return next;
}

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};

// `name` with every link and "." or ".." resolved; "" when it cannot be.
std::string Canonical(const char* name) {
  const std::unique_ptr<char, FreeDeleter> resolved(realpath(name, nullptr));
  return resolved ? std::string(resolved.get()) : std::string();
}

// A refused file ends the process here.
void Judge(const std::string& path) {
  const LoadJudge judge = g_judge.load();
  const LoadRefusal refuse = g_refuse.load();
  if (judge == nullptr || refuse == nullptr) return;
  const std::wstring wide = DecodeUtf8(path);
  if (!judge(wide)) refuse(wide);
}

// An object in the loader's lists: its load address and the name the loader found it by.
using LoadedObject = std::pair<ElfW(Addr), std::string>;

int CollectObject(dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name;
  // The program has no name and the vDSO no file.
  if (name != nullptr && std::strchr(name, '/') != nullptr) {
    static_cast<std::vector<LoadedObject>*>(data)->emplace_back(info->dlpi_addr, name);
  }
  return 0;
}

std::mutex g_seenLock;
std::set<LoadedObject>& Seen() {
  static std::set<LoadedObject> seen;
  return seen;
}

// The objects that came in since the last look, by the loader's names.
std::vector<std::string> NewObjects() {
  std::vector<LoadedObject> loaded;
  dl_iterate_phdr(CollectObject, &loaded);
  std::vector<std::string> fresh;
  const std::lock_guard<std::mutex> hold(g_seenLock);
  for (LoadedObject& object : loaded) {
    if (Seen().insert(object).second) fresh.push_back(std::move(object.second));
  }
  return fresh;
}

// What a load brought that no name showed beforehand: its dependencies, which the loader found
// by their bare names. Their code has run; the run still ends before the caller goes on.
void JudgeNewObjects() {
  for (const std::string& name : NewObjects()) {
    const std::string path = Canonical(name.c_str());
    Judge(path.empty() ? name : path);
  }
}

template <typename Open>
void* GuardedOpen(const char* name, int mode, const Open& open) {
  if (g_judge.load() == nullptr || name == nullptr || (mode & RTLD_NOLOAD) != 0) {
    return open(name, mode);
  }
  if (std::strchr(name, '/') == nullptr) {
    void* handle = open(name, mode);
    if (handle != nullptr) JudgeNewObjects();
    return handle;
  }
  const std::string path = Canonical(name);
  // Missing now: the loader answers as it would, but maps nothing that appeared since.
  if (path.empty()) return open(name, mode | RTLD_NOLOAD);
  Judge(path);
  void* handle = open(path.c_str(), mode);
  if (handle != nullptr) JudgeNewObjects();
  return handle;
}

}  // namespace

void GuardLibraryLoads(LoadJudge judge, LoadRefusal refuse) {
  // What is loaded now was judged by the start-up check.
  NewObjects();
  g_refuse.store(refuse);
  g_judge.store(judge);
}

}  // namespace platform

extern "C" {

void* dlopen(const char* name, int mode) noexcept {
  const auto next = platform::NextOpen();
  if (next == nullptr) return nullptr;
  return platform::GuardedOpen(name, mode, next);
}

void* dlmopen(Lmid_t namespaceId, const char* name, int mode) noexcept {
  const auto next = platform::NextOpenIn();
  if (next == nullptr) return nullptr;
  return platform::GuardedOpen(name, mode, [namespaceId, next](const char* file, int flags) {
    return next(namespaceId, file, flags);
  });
}

}  // extern "C"
