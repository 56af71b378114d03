// Shared set-up of the manifest tests: a temporary storage tree, the launcher context's
// platform and folders, a captured log, and manifests written as files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "context/launcher_context.h"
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

// The context fields the manifest tests change, restored after each.
inline auto ChangedContextFields(LauncherContext& c) {
  return std::tie(c.clientPlatform, c.clientPackage, c.launcherPlatform, c.launcherPackage,
                  c.binaryStorageFolder, c.configStorageFolder, c.installDir,
                  c.expectedManifestHash, c.secureLaunchUrl, c.secureLaunchMode, c.verbose);
}

class ManifestTest : public testing::Test {
 protected:
  ManifestTest() : log(sandbox.tmp + "/test.log"), saved(ChangedContextFields(context)) {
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
  ~ManifestTest() override { ChangedContextFields(context) = saved; }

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
  std::tuple<CWString, CWString, CWString, CWString, CWString, CWString, CWString, CWString, bool,
             int, bool>
      saved;
};

}  // namespace qortest
