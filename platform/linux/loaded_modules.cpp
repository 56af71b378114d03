// The loaded shared objects from the loader's own list.
#include "platform/loaded_modules.h"

#include <link.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"

namespace platform {
namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> Canonical(const std::string& path) {
  const std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// `path` (absolute) with empty and "." components dropped and ".." taking the previous one away.
std::string Lexical(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined.append("/").append(part);
  return joined.empty() ? "/" : joined;
}

// The canonical path of a loaded object named `name` (holding a "/").
std::string ResolveLoaded(const std::string& name) {
  if (auto resolved = Canonical(name)) return *resolved;
  std::string absolute = name;
  if (absolute.front() != '/') absolute = EncodeUtf8(CurrentFolder()) + "/" + absolute;
  const size_t slash = absolute.rfind('/');
  const std::string file = absolute.substr(slash + 1);
  // The file is gone; its folder usually is not, and resolving it settles any link or "..".
  if (!file.empty() && file != "." && file != "..") {
    if (auto folder = Canonical(absolute.substr(0, slash + 1))) {
      return (*folder == "/" ? "" : *folder) + "/" + file;
    }
  }
  return Lexical(absolute);
}

int CollectName(dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name;
  if (name != nullptr && std::string_view(name).find('/') != std::string_view::npos) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
  }
  return 0;
}

}  // namespace

void ListLoadedModules(std::vector<std::wstring>& out) {
  out.clear();
  std::vector<std::string> names;
  dl_iterate_phdr(CollectName, &names);
  for (const std::string& name : names) out.push_back(DecodeUtf8(ResolveLoaded(name)));
}

}  // namespace platform
