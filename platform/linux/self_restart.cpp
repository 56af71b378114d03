// The restart through execve, with the arguments the entry kept.
#include "platform/self_restart.h"

#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/proc_files.h"
#include "platform/process.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kMarker[] = "QORLAUNCHER_LOADER_RESTART";
constexpr std::string_view kOriginalSuffix = "_QORORIGINAL";
constexpr int kInvalidParameter = 87;

std::string_view NameOf(std::string_view item) { return item.substr(0, item.find('=')); }

// Only the marker's presence counts: a restarted process never starts itself again.
bool Restarted() { return GetEnv(kMarker).has_value(); }

}  // namespace

int RestartWithout(const std::vector<SearchVariableChange>& changes, std::wstring_view note) {
  if (changes.empty() || Restarted()) return kInvalidParameter;
  std::string program;
  if (const int error = ReadProcLink("/proc/self/exe", program)) return ErrorFromErrno(error);
  std::vector<std::string> arguments = ArgumentBytes();
  if (arguments.empty()) return kInvalidParameter;

  std::set<std::string, std::less<>> replaced = {kMarker};
  std::vector<std::string> environment;
  for (const SearchVariableChange& change : changes) {
    replaced.insert(change.name);
    replaced.insert(change.name + std::string(kOriginalSuffix));
    if (change.value) environment.push_back(change.name + "=" + *change.value);
    environment.push_back(change.name + std::string(kOriginalSuffix) + "=" + change.original);
  }
  environment.push_back(std::string(kMarker) + "=" + EncodeUtf8(note));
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
  return ErrorFromErrno(errno);
}

std::optional<std::wstring> TakeRestartNote() {
  const std::optional<std::string> note = GetEnv(kMarker);
  if (!note) return std::nullopt;
  SetEnv(kMarker, "");
  return DecodeUtf8(*note);
}

std::vector<std::string> UserEnvironment() {
  std::vector<std::string> originals;
  std::set<std::string, std::less<>> restored;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const std::string_view text = *item;
    const std::string_view name = NameOf(text);
    if (name.size() > kOriginalSuffix.size() && name.ends_with(kOriginalSuffix)) {
      const std::string_view variable = name.substr(0, name.size() - kOriginalSuffix.size());
      originals.push_back(std::string(variable) + std::string(text.substr(name.size())));
      restored.insert(std::string(variable));
    }
  }
  std::vector<std::string> environment;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const std::string_view name = NameOf(*item);
    const bool original = name.size() > kOriginalSuffix.size() && name.ends_with(kOriginalSuffix);
    if (!original && !restored.contains(name)) environment.emplace_back(*item);
  }
  environment.insert(environment.end(), originals.begin(), originals.end());
  return environment;
}

}  // namespace platform
