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
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Modules() {
  std::vector<std::wstring> wide;
  platform::ListLoadedModules(wide);
  std::vector<std::string> modules;
  for (const std::wstring& module : wide) modules.push_back(platform::EncodeUtf8(module));
  return modules;
}

bool Listed(const std::string& path) {
  const std::vector<std::string> modules = Modules();
  return std::find(modules.begin(), modules.end(), path) != modules.end();
}

// Runs in `folder` for its lifetime.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(saved_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path saved_;
};

TEST(LoadedModulesTest, VdsoAndMainProgramAreLeftOut) {
  ASSERT_NE(getauxval(AT_SYSINFO_EHDR), 0u) << "the process has a vDSO";
  qortest::Sandbox box;
  std::ofstream(box.work + "/linux-vdso.so.1") << "not a library";
  const InFolder inWork(box.work);
  const std::vector<std::string> modules = Modules();
  ASSERT_FALSE(modules.empty());
  for (const std::string& module : modules) {
    EXPECT_EQ(module.rfind('/', 0), 0u) << module;
    EXPECT_EQ(module.find("linux-vdso"), std::string::npos) << module;
    EXPECT_EQ(module.find("/./"), std::string::npos) << module;
  }
  EXPECT_FALSE(Listed(fs::canonical("/proc/self/exe").string())) << "the main program";
}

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
  const std::string loaderName = (root / "a" / ".." / "link" / "probe.so").string();
  const std::unique_ptr<void, DlCloser> loaded(dlopen(loaderName.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(loaded, nullptr) << dlerror();
  const std::string canonical = (fs::canonical(root) / "real" / "probe.so").string();

  EXPECT_TRUE(Listed(canonical)) << "links and steps resolved";
  fs::remove(root / "real" / "probe.so");
  EXPECT_TRUE(Listed(canonical)) << "the file gone: its folder resolved";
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
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const long page = sysconf(_SC_PAGESIZE);
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  EXPECT_TRUE(Listed(file.string()));
  fs::remove(file);
  EXPECT_TRUE(Listed(file.string()));
  munmap(mapped, page);
}

}  // namespace
