// Test helper: a built runtime served by the fixture server, and the launch link that names it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"

namespace qortest {

// %22x%20y%22 b%2Fc+d é: the client's command line "x y" b/c+d é.
inline constexpr char kParam1[] = "%22x%20y%22%20b%2Fc+d%20%C3%A9";
inline const std::vector<std::string> kClientArgs = {"x y", "b/c+d", "\xC3\xA9"};

// The fixture script's routes (without the surrounding braces) that serve the runtime's
// manifest and zip under `prefix`, written below the sandbox; nothing for a part not wanted.
inline std::string RuntimeRoutes(const Sandbox& sandbox, const BuiltRuntime& built,
                                 const std::string& prefix = "/qor/packages/", bool manifest = true,
                                 bool zip = true) {
  const std::string folder = sandbox.root + "/served/";
  std::filesystem::create_directories(folder);
  WriteFile(folder + "rt.xml", built.manifest);
  WriteFile(folder + "rt.zip", built.zip);
  std::string routes;
  if (manifest) {
    routes += "\"" + prefix + "rt.xml\": {\"default\": {\"status\": 200, \"body_file\": \"" +
              folder + "rt.xml\"}}";
  }
  if (zip) {
    if (manifest) routes += ", ";
    routes += "\"" + prefix + "rt.zip\": {\"default\": {\"status\": 200, \"body_file\": \"" +
              folder + "rt.zip\"}}";
  }
  return routes;
}

// A launch link to the fixture's plain port for the runtime with manifest hash `param2`.
inline std::string RuntimeLink(int port, const std::string& param2,
                               const std::string& scheme = "qor12", const std::string& mode = "H",
                               const std::string& extra = "") {
  return scheme + "://127.0.0.1:" + std::to_string(port) + "/launch?param1=" + kParam1 +
         "&param2=" + param2 + "&requires=rt" + extra + "&protocol=" + mode +
         "/user/token/login/sid";
}

}  // namespace qortest
