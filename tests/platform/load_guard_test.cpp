// Later loads through the program's dlopen: a path is judged resolved before it is mapped, the
// loader gets the file judged, and a missing one is not judged at all.
#include "platform/load_guard.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string>& Judged() {
  static std::vector<std::string> judged;
  return judged;
}

// Trusts everything but the folders named "planted".
bool JudgeOutsidePlanted(const std::wstring& path) {
  Judged().push_back(platform::EncodeUtf8(path));
  return platform::EncodeUtf8(path).find("/planted/") == std::string::npos;
}

void Refuse(const std::wstring& path) {
  std::fprintf(stderr, "refused %s\n", platform::EncodeUtf8(path).c_str());
  _exit(5);
}

TEST(LoadGuardTest, PathsAreJudgedResolvedBeforeTheyAreMapped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qortest::Sandbox box;
  const std::string root = fs::canonical(box.root).string();
  fs::create_directories(root + "/planted");
  fs::create_directories(root + "/ok");
  const std::string planted = root + "/planted/probe.so";
  fs::copy_file(QOR_MODULE_PROBE, planted);
  fs::copy_file(QOR_MODULE_PROBE, root + "/ok/probe.so");
  // A link outside "planted" to the planted file, and "." and ".." steps to the trusted one.
  fs::create_symlink(planted, root + "/ok/link.so");
  const std::string marker = root + "/marker";
  qortest::ScopedEnv env;
  env.Set("QOR_PROBE_MARKER", marker);
  platform::GuardLibraryLoads(JudgeOutsidePlanted, Refuse);

  EXPECT_EXIT(dlopen((root + "/ok/link.so").c_str(), RTLD_NOW), testing::ExitedWithCode(5),
              "refused /.*/planted/probe\\.so\n");
  EXPECT_FALSE(fs::exists(marker)) << "the planted object ran";

  Judged().clear();
  EXPECT_EQ(dlopen((root + "/ok/missing.so").c_str(), RTLD_NOW), nullptr);
  EXPECT_NE(dlerror(), nullptr);
  EXPECT_TRUE(Judged().empty()) << Judged().front();

  void* handle = dlopen((root + "/planted/../ok/./probe.so").c_str(), RTLD_NOW);
  EXPECT_NE(handle, nullptr);
  ASSERT_FALSE(Judged().empty());
  EXPECT_EQ(Judged().front(), root + "/ok/probe.so");
  EXPECT_TRUE(fs::exists(marker));
  platform::GuardLibraryLoads(nullptr, nullptr);
  if (handle != nullptr) dlclose(handle);
}

}  // namespace
