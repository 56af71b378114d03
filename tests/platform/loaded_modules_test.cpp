// The loaded shared objects: nothing without a path, links and steps resolved, and a file
// removed after loading still named by where it lay, in the loader's list or only mapped.
#include "platform/loaded_modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// The wide names are converted to UTF-8 so they can be compared with std::filesystem strings.
std::vector<std::string> Modules() {
  std::vector<std::wstring> wide;
  platform::ListLoadedModules(wide);
  std::vector<std::string> modules;
  for (const std::wstring& module : wide) modules.push_back(platform::EncodeUtf8(module));
  return modules;
}

// This is an exact string match, so callers must pass the path already in the resolved form the
// list uses.
bool Listed(const std::string& path) {
  const std::vector<std::string> modules = Modules();
  return std::find(modules.begin(), modules.end(), path) != modules.end();
}

// Runs in `folder` for its lifetime.
class InFolder {
 public:
  // saved_ is taken in the initializer, before the body changes folder, so the destructor returns
  // to where the test started.
  explicit InFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(saved_); }
  // Copying is deleted so the saved folder is restored exactly once.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path saved_;
};

// The test runs inside a folder holding a file named like the vDSO, so a module name resolved
// against the current folder would turn up here.
TEST(LoadedModulesTest, VdsoAndMainProgramAreLeftOut) {
  ASSERT_NE(getauxval(AT_SYSINFO_EHDR), 0u) << "the process has a vDSO";
  qortest::Sandbox box;
  std::ofstream(box.work + "/linux-vdso.so.1") << "not a library";
  const InFolder inWork(box.work);
  const std::vector<std::string> modules = Modules();
  ASSERT_FALSE(modules.empty());
  for (const std::string& module : modules) {
    // rfind('/', 0) == 0 means the name starts with "/", so every entry is absolute.
    EXPECT_EQ(module.rfind('/', 0), 0u) << module;
    EXPECT_EQ(module.find("linux-vdso"), std::string::npos) << module;
    EXPECT_EQ(module.find("/./"), std::string::npos) << module;
  }
  // The canonical target of /proc/self/exe is this test program, which must not appear among the
  // modules.
  EXPECT_FALSE(Listed(fs::canonical("/proc/self/exe").string())) << "the main program";
}

// Lets unique_ptr call dlclose when the test leaves scope, including when an ASSERT returns early.
struct DlCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

TEST(LoadedModulesTest, NamesResolvedEvenOnceTheFileIsGone) {
  qortest::Sandbox box;
  const fs::path root = box.work;
  fs::create_directory(root / "a");
  fs::create_directory(root / "real");
  fs::create_directory_symlink(root / "real", root / "link");
  fs::copy_file(QOR_MODULE_PROBE, root / "real" / "probe.so");
  // The loader is given a name with a ".." step and a folder link, neither of which is resolved in
  // the text.
  const std::string loaderName = (root / "a" / ".." / "link" / "probe.so").string();
  const std::unique_ptr<void, DlCloser> loaded(dlopen(loaderName.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(loaded, nullptr) << dlerror();
  // box.work may itself lie under a link, so root is canonicalized before the expected name is
  // built.
  const std::string canonical = (fs::canonical(root) / "real" / "probe.so").string();

  EXPECT_TRUE(Listed(canonical)) << "links and steps resolved";
  fs::remove(root / "real" / "probe.so");
  EXPECT_TRUE(Listed(canonical)) << "the file gone: its folder resolved";
  // Once "a" is gone, "a/.." can no longer be resolved on disk, so the ".." is expected to be
  // removed as text; that leaves root/link/probe.so with the link unresolved.
  fs::remove(root / "a");
  EXPECT_TRUE(Listed((root / "link" / "probe.so").string()))
      << "the folder unresolvable too: the name's steps taken as text";
  for (const std::string& module : Modules()) {
    EXPECT_EQ(module.find("/../"), std::string::npos) << module;
  }
}

// A file mapped to run outside the loader's list (as an auditing library is) stays listed
// once removed: a library deleted after loading must not escape the check.
TEST(LoadedModulesTest, FileMappedToRunIsListedOnceRemoved) {
  qortest::Sandbox box;
  const fs::path file = fs::canonical(box.work) / "mapped.so";
  fs::copy_file(QOR_MODULE_PROBE, file);
  // The mapping keeps the file's pages reachable, so the descriptor can be closed right after
  // mmap.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const long page = sysconf(_SC_PAGESIZE);
  // Only one page is mapped, with PROT_EXEC, as code outside the loader's list would be.
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  EXPECT_TRUE(Listed(file.string()));
  fs::remove(file);
  // The file is still listed by the same path after removal.
  EXPECT_TRUE(Listed(file.string()));
  munmap(mapped, page);
}

// Every variable SetOnly clears, so each case below sees exactly one search variable set.
constexpr const char* kSearchVariables[] = {
    "LD_LIBRARY_PATH",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_IM_MODULE_FILE",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULEDIR",
    "GDK_PIXBUF_MODULE_FILE",
    "LIBGL_DRIVERS_PATH",
    "LIBGL_DRIVERS_DIR",
    "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "GBM_BACKENDS_PATH",
    "GCONV_PATH",
    "PX_MODULE_PATH",
};

// Only `variable` set, to `value`.
void SetOnly(qortest::ScopedEnv& env, const std::string& variable, const std::string& value) {
  for (const char* name : kSearchVariables) env.Unset(name);
  env.Set(variable, value);
}

// The drawing's, the C library's and libproxy's loaders are read like the toolkit's: lists
// split at ":", single places whole, files without a trailing "/".
TEST(LoaderSearchPlacesTest, VariablesOfEveryLoaderAreRead) {
  // List variables are split at ":" and each entry gets a trailing "/". LIBGL_DRIVERS_DIR is taken
  // whole, colon included, and the FILENAMES entries name files, so they get no "/".
  const struct {
    const char* variable;
    std::string value;
    std::vector<std::string> paths;
  } cases[] = {
      {"LIBGL_DRIVERS_PATH", "/srv/a:/srv/b", {"/srv/a/", "/srv/b/"}},
      {"LIBGL_DRIVERS_DIR", "/srv/a:/srv/b", {"/srv/a:/srv/b/"}},
      {"__EGL_VENDOR_LIBRARY_DIRS", "/srv/egl", {"/srv/egl/"}},
      {"__EGL_VENDOR_LIBRARY_FILENAMES", "/srv/a.json:/srv/b.json", {"/srv/a.json", "/srv/b.json"}},
      {"GBM_BACKENDS_PATH", "/srv/gbm", {"/srv/gbm/"}},
      {"GCONV_PATH", "/srv/gconv", {"/srv/gconv/"}},
      {"PX_MODULE_PATH", "/srv/px", {"/srv/px/"}},
  };
  for (const auto& c : cases) {
    qortest::ScopedEnv env;
    SetOnly(env, c.variable, c.value);
    std::vector<std::string> paths;
    // Every place returned must name the one variable that was set.
    for (const platform::LoaderSearchPlace& place : platform::ListLoaderSearchPlaces()) {
      EXPECT_EQ(platform::EncodeUtf8(place.variable), c.variable);
      paths.push_back(platform::EncodeUtf8(place.path));
    }
    EXPECT_EQ(paths, c.paths) << c.variable;
  }
}

// What a restart keeps of each variable: the entries the judge allows, joined by ":", names the
// toolkit looks up itself untouched; a variable left with nothing goes.
TEST(LoaderSearchPlacesTest, RefusedEntriesAreLeftOutAsWritten) {
  qortest::ScopedEnv env;
  for (const char* name : kSearchVariables) env.Unset(name);
  // ";" also splits LD_LIBRARY_PATH, giving /usr/lib, /srv/x, /usr/lib64 and two empty entries.
  // "gail" is a bare module name and is not judged. GTK_PATH is wholly allowed, so it yields no
  // change.
  env.Set("LD_LIBRARY_PATH", "/usr/lib:/srv/x;/usr/lib64::")
      .Set("GTK_MODULES", "gail:/srv/m.so")
      .Set("PX_MODULE_PATH", "/srv/px")
      .Set("GTK_PATH", "/usr/lib/gtk");
  // An empty result allows the place; any other text is the reason it is refused.
  const auto judge = [](const platform::LoaderSearchPlace& place) -> std::wstring {
    return place.path.starts_with(L"/usr/") ? L"" : L"out: " + place.path;
  };
  // Empty list entries stand for the current folder, so they are judged as its canonical path with
  // "/".
  const std::string cwd = fs::canonical(fs::current_path()).string() + "/";
  struct Expected {
    std::string name;
    std::optional<std::string> value;
    std::vector<std::pair<std::wstring, std::wstring>> removed;
  };
  // Removed entries keep their written form ("" for the empty ones) beside the judge's reason.
  // Kept entries are joined by ":", and nullopt marks a variable that loses every entry.
  const std::vector<Expected> expected = {
      {"LD_LIBRARY_PATH",
       "/usr/lib:/usr/lib64",
       {{L"/srv/x", L"out: /srv/x/"},
        {L"", L"out: " + platform::DecodeUtf8(cwd)},
        {L"", L"out: " + platform::DecodeUtf8(cwd)}}},
      {"GTK_MODULES", "gail", {{L"/srv/m.so", L"out: /srv/m.so"}}},
      {"PX_MODULE_PATH", std::nullopt, {{L"/srv/px", L"out: /srv/px/"}}},
  };
  const std::vector<platform::SearchVariableChange> changes =
      platform::WithoutRefusedSearchPlaces(judge);
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].name, expected[i].name);
    // original is compared with the live environment, so WithoutRefusedSearchPlaces only reports
    // changes and does not apply them.
    EXPECT_EQ(changes[i].original, *platform::GetEnv(expected[i].name));
    EXPECT_EQ(changes[i].value, expected[i].value) << expected[i].name;
    EXPECT_EQ(changes[i].removed, expected[i].removed) << expected[i].name;
  }
}

}  // namespace
