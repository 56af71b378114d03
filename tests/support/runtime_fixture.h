// Test support: client runtimes built at test time (a deflate zip with Unix modes and its
// manifest, unversioned, signed with the test key, or versioned without a signature), the fake
// client `qorc`, and launch links naming them.
#pragma once

#include <string>
#include <vector>

#include "foundation/openssl_handles.h"

namespace qortest {

struct RuntimeFile {
  std::string path;  // inside the package, "/"-separated
  std::string bytes;
  int mode = 0644;
};

enum class ManifestFormat { Unversioned, SignedVersioned, VersionedUnsigned };

struct RuntimeSpec {
  std::string runtime = "rt";  // the link's requires= and the manifest's file name
  std::string zipName = "rt.zip";
  ManifestFormat format = ManifestFormat::Unversioned;
  std::string launchName = "qorc";
  // Default: the fake qorc (0755) and a file in a subfolder.
  std::vector<RuntimeFile> files = DefaultFiles();
  // Files the manifest lists with digests of other bytes (the package disagrees with it).
  std::vector<std::string> misdescribed;
  // Files in the package, ahead of the others, that the manifest does not list.
  std::vector<RuntimeFile> unlisted;
  // The manifest, named runtime + ".xml", also goes into the package (a launcher package).
  bool manifestInZip = false;
  // The package's end record cut off, as a streamed zip cut short leaves it: its directory cannot
  // be found, so only the local headers are read, which carry no modes.
  bool directoryCut = false;
  // Signs the manifest and the files (the test key when null).
  EVP_PKEY* key = nullptr;

  static std::vector<RuntimeFile> DefaultFiles();
};

struct BuiltRuntime {
  std::string manifest;     // the manifest's bytes
  std::string zip;          // the package's bytes
  std::string manifestMd5;  // what a link's param2 carries
};

// The package and manifest of `spec`.
BuiltRuntime BuildRuntime(const RuntimeSpec& spec);

// A launcher package of `version` for the platform "linux-all": a signed versioned manifest
// inside the zip "qorlauncher-<version>-linux-all.zip", listing qorlauncher64, qorlauncherl64 and
// qorlauncherl, each the fake launcher (0755).
RuntimeSpec LauncherPackageSpec(const std::string& version);

// A zip of `files` with deflate entries and their Unix modes (folders implied by the paths get
// entries of their own).
std::string BuildZip(const std::vector<RuntimeFile>& files);

// The fake client: writes its arguments, `pwd -P`, its pid and the proxy and loader variables, each
// followed by NUL, atomically to $QORC_FAKE_RECORD (nothing when unset); then sleeps
// $QORC_FAKE_SLEEP seconds when set. With $QORC_FAKE_FETCH it first fetches that URL through
// $QOR_PROXY and $LAUNCHER_PROXY (when set and not "direct://") and writes "qor=<status>" and
// "launcher=<status>" lines to "<record>.fetch".
std::string FakeQorcScript();

// What the fake client recorded.
struct QorcRecord {
  std::vector<std::string> args;
  std::string folder;
  std::string pid;
  // QOR_PROXY, QOR_PROXY_CRED, LAUNCHER_PROXY, QOR_PROXY_HEADERAUTH, HTTP_PROXY,
  // HTTP_PROXY_QORSAVED, LD_LIBRARY_PATH, PX_MODULE_PATH, LD_PRELOAD, each "" when unset.
  std::vector<std::string> variables;
  bool present = false;
};

// Reads a record's bytes (not present when empty or cut short).
QorcRecord ParseQorcRecord(const std::string& bytes);

}  // namespace qortest
