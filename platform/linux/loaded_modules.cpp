// The loaded shared objects from the loader's own list.
#include "platform/loaded_modules.h"

#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/linux/proc_files.h"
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

// `entry` of a search variable as an absolute path, links resolved where it exists; "" is the
// current folder. A "$" token is left for the judge, who cannot know what it expands to.
std::string ResolveEntry(const std::string& entry, bool folder) {
  if (entry.find('$') != std::string::npos) return entry;
  std::string absolute = entry;
  if (absolute.empty() || absolute.front() != '/') {
    absolute = EncodeUtf8(CurrentFolder()) + "/" + absolute;
  }
  std::string resolved = ResolveLoaded(absolute);
  if (folder && !resolved.ends_with('/')) resolved.push_back('/');
  return resolved;
}

struct SearchVariable {
  const char* name;
  const char* separators;  // "" for a single entry
  bool folder;
  bool pathsOnly;  // entries without "/" are names looked up in the other places
};

constexpr SearchVariable kSearchVariables[] = {
    {"LD_LIBRARY_PATH", ":;", true, false},
    {"GTK_PATH", ":", true, false},
    {"GTK_EXE_PREFIX", "", true, false},
    {"GTK_MODULES", ":", false, true},
    {"GTK3_MODULES", ":", false, true},
    {"GTK_IM_MODULE_FILE", "", false, false},
    {"GIO_EXTRA_MODULES", ":", true, false},
    {"GIO_MODULE_DIR", "", true, false},
    {"GDK_PIXBUF_MODULEDIR", "", true, false},
    {"GDK_PIXBUF_MODULE_FILE", "", false, false},
    // What the toolkit's drawing loads: Mesa's drivers, EGL vendors and buffer back ends.
    {"LIBGL_DRIVERS_PATH", ":", true, false},
    {"LIBGL_DRIVERS_DIR", "", true, false},
    {"__EGL_VENDOR_LIBRARY_DIRS", ":", true, false},
    {"__EGL_VENDOR_LIBRARY_FILENAMES", ":", false, false},
    {"GBM_BACKENDS_PATH", ":", true, false},
    // The C library's character set converters, which iconv loads on demand.
    {"GCONV_PATH", ":", true, false},
    // libproxy's modules, loaded by the system proxy lookup.
    {"PX_MODULE_PATH", "", true, false},
};

// One entry of a search variable as written, and whether it names a place at all.
struct SearchEntry {
  std::string text;
  bool judged;
};

std::vector<SearchEntry> SplitSearchVariable(const SearchVariable& variable,
                                             const std::string& value) {
  std::vector<SearchEntry> entries;
  // An empty entry between others is the current folder to the loader; the toolkit skips it.
  const bool loader = std::string_view(variable.name) == "LD_LIBRARY_PATH";
  size_t start = 0;
  for (;;) {
    const size_t end = *variable.separators == '\0'
                           ? std::string::npos
                           : value.find_first_of(variable.separators, start);
    std::string entry = value.substr(start, end - start);
    const bool skipped =
        (entry.empty() && !loader) || (variable.pathsOnly && entry.find('/') == std::string::npos);
    entries.push_back({std::move(entry), !skipped});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

LoaderSearchPlace PlaceOf(const SearchVariable& variable, const std::string& entry) {
  return {DecodeUtf8(variable.name), DecodeUtf8(ResolveEntry(entry, variable.folder))};
}

ModuleLoadGuard g_guard;

}  // namespace

std::vector<LoaderSearchPlace> ListLoaderSearchPlaces() {
  std::vector<LoaderSearchPlace> places;
  for (const SearchVariable& variable : kSearchVariables) {
    const std::optional<std::string> value = GetEnv(variable.name);
    if (!value || value->empty()) continue;
    for (const SearchEntry& entry : SplitSearchVariable(variable, *value)) {
      if (entry.judged) places.push_back(PlaceOf(variable, entry.text));
    }
  }
  return places;
}

std::vector<SearchVariableChange> WithoutRefusedSearchPlaces(const SearchPlaceJudge& judge) {
  std::vector<SearchVariableChange> changes;
  for (const SearchVariable& variable : kSearchVariables) {
    const std::optional<std::string> value = GetEnv(variable.name);
    if (!value || value->empty()) continue;
    SearchVariableChange change;
    change.name = variable.name;
    change.original = *value;
    std::string kept;
    bool any = false;
    for (const SearchEntry& entry : SplitSearchVariable(variable, *value)) {
      std::wstring why;
      if (entry.judged) why = judge(PlaceOf(variable, entry.text));
      if (!why.empty()) {
        change.removed.push_back({DecodeUtf8(entry.text), why});
        continue;
      }
      // The loader reads ";" as ":", so one separator serves every list.
      if (any) kept.push_back(':');
      kept += entry.text;
      any = true;
    }
    if (change.removed.empty()) continue;
    if (any) change.value = kept;
    changes.push_back(std::move(change));
  }
  return changes;
}

void SetModuleLoadGuard(const ModuleLoadGuard& guard) { g_guard = guard; }

const ModuleLoadGuard& GetModuleLoadGuard() { return g_guard; }

void ListLoadedModules(std::vector<std::wstring>& out) {
  out.clear();
  std::vector<std::string> names;
  dl_iterate_phdr(CollectName, &names);
  std::vector<std::string> resolved;
  for (const std::string& name : names) resolved.push_back(ResolveLoaded(name));
  // The loader's list holds only the program's own namespace: an auditing library (LD_AUDIT)
  // lives in another, and shows only as a file mapped to run.
  const std::optional<std::string> self = Canonical("/proc/self/exe");
  std::string maps;
  ReadProcFile("/proc/self/maps", kProcMapsLimit, maps);
  for (const ProcMapping& mapping : ParseProcMaps(maps)) {
    if (mapping.permissions.find('x') == std::string_view::npos || mapping.path.empty()) continue;
    const std::string file = ResolveLoaded(mapping.path);
    if (file != self && std::find(resolved.begin(), resolved.end(), file) == resolved.end()) {
      resolved.push_back(file);
    }
  }
  for (const std::string& file : resolved) out.push_back(DecodeUtf8(file));
}

}  // namespace platform
