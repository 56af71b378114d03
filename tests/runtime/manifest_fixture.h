// Shared set-up of the manifest tests: a temporary storage tree, the launcher context's
// platform and folders, a captured log, and manifests written as files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "launcher/launcher_context.h"
#include "platform/text.h"
#include "runtime/runtime_manifest.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"

namespace qortest {

// `text` with its first `from` replaced by `to`.
inline std::string With(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "no " << from;
  else
    text.replace(at, from.size(), to);
  return text;
}

inline std::wstring Wide(std::string_view utf8) { return platform::DecodeUtf8(utf8); }

class ManifestTest : public testing::Test {
 protected:
  ManifestTest() : log(sandbox.tmp + "/test.log") {
    LauncherContext& context = GetLauncherContext();
    saved.clientPlatform = context.clientPlatform;
    saved.clientPackage = context.clientPackage;
    saved.launcherPlatform = context.launcherPlatform;
    saved.launcherPackage = context.launcherPackage;
    saved.binaryStorageFolder = context.binaryStorageFolder;
    saved.configStorageFolder = context.configStorageFolder;
    saved.installDir = context.installDir;
    saved.expectedManifestHash = context.expectedManifestHash;
    saved.secureLaunchUrl = context.secureLaunchUrl;
    saved.secureLaunchMode = context.secureLaunchMode;
    saved.verbose = context.verbose;
    context.clientPlatform = L"linux-x64";
    context.clientPackage.clear();
    context.launcherPlatform = L"linux-launcher";
    context.launcherPackage.clear();
    context.binaryStorageFolder = Wide(storage);
    context.configStorageFolder = Wide(sandbox.config + "/");
    context.installDir = Wide(sandbox.data + "/install/");
    context.expectedManifestHash.clear();
    context.secureLaunchUrl = false;
    context.secureLaunchMode = SECURE_LAUNCH_OFF;
    context.verbose = false;
  }
  ~ManifestTest() override {
    LauncherContext& context = GetLauncherContext();
    context.clientPlatform = saved.clientPlatform;
    context.clientPackage = saved.clientPackage;
    context.launcherPlatform = saved.launcherPlatform;
    context.launcherPackage = saved.launcherPackage;
    context.binaryStorageFolder = saved.binaryStorageFolder;
    context.configStorageFolder = saved.configStorageFolder;
    context.installDir = saved.installDir;
    context.expectedManifestHash = saved.expectedManifestHash;
    context.secureLaunchUrl = saved.secureLaunchUrl;
    context.secureLaunchMode = saved.secureLaunchMode;
    context.verbose = saved.verbose;
  }

  // Writes `bytes` as the storage folder's file `name` and returns its wide path.
  std::wstring Put(const std::string& name, std::string_view bytes) {
    WriteFile(storage + name, bytes);
    return Wide(storage + name);
  }

  // Writes and loads a manifest; Load's result.
  int LoadText(const std::string& xml, const std::string& name = "rt.xml") {
    return manifest.Load(Put(name, xml));
  }

  Sandbox sandbox;
  std::string storage = sandbox.work + "/";
  LogCapture log;
  RuntimeManifest manifest;
  LauncherContext& context = GetLauncherContext();

 private:
  struct Saved {
    CWString clientPlatform, clientPackage, launcherPlatform, launcherPackage;
    CWString binaryStorageFolder, configStorageFolder, installDir, expectedManifestHash;
    bool secureLaunchUrl = false;
    int secureLaunchMode = SECURE_LAUNCH_OFF;
    bool verbose = false;
  } saved;
};

}  // namespace qortest
