// Shared set-up of the manifest tests: a temporary storage tree, a fresh launcher context with
// its platform and folders, a captured log, and manifests written as files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "context/launcher_context.h"
#include "platform/text.h"
#include "runtime/runtime_manifest.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"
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
    context.clientPlatform = L"linux-x64";
    context.launcherPlatform = L"linux-launcher";
    context.binaryStorageFolder = Wide(storage);
    context.configStorageFolder = Wide(sandbox.config + "/");
    context.installDir = Wide(sandbox.data + "/install/");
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
  ScopedLauncherContext freshContext;
  LauncherContext& context = freshContext.Get();
};

}  // namespace qortest
