// Invariants of manifest loading: the kept paths, a failed load, two loads agreeing, the
// contained-path rule and the unversioned manifest's own check, on any bytes.
#include <openssl/evp.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

#include "context/launcher_context.h"
#include "foundation/contained_path.h"
#include "foundation/log_write.h"
#include "foundation/wide_string.h"
#include "runtime/runtime_manifest.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

// Each load is tried under every one of these, set as both the client and the launcher platform.
constexpr const wchar_t* kPlatforms[] = {L"linux-x64", L"linux-ia32", L"linux-arm64", L"linux-all"};

// Md5Hex writes two lowercase hex digits per digest byte, for as many bytes as EVP_Digest reports:
// 16 bytes for MD5, so 32 characters. A buffer of 3 holds two digits and the terminator.
std::wstring Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::wstring hex;
  for (unsigned int i = 0; i < length; ++i) {
    wchar_t pair[3];
    std::swprintf(pair, 3, L"%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// A kept name is empty or one MakeContainedRelativePath leaves as it is.
bool Contained(const std::wstring& name) {
  // Besides the empty name, a name passes only if MakeContainedRelativePath accepts it and leaves
  // it unchanged, so it is already in its final form.
  if (name.empty()) return true;
  std::wstring again = name;
  return MakeContainedRelativePath(again) && again == name;
}

// An accepted path passes again unchanged and holds no "\", empty, "." or ".." part.
void CheckContainedPath(const std::wstring& written) {
  std::wstring path = written;
  // The whole fuzzed input is tried as a path; a rejected path is checked no further.
  if (!MakeContainedRelativePath(path)) return;
  FUZZ_CHECK(!path.empty() && path.find(L'\\') == std::wstring::npos);
  FUZZ_CHECK(Contained(path));
  size_t begin = 0;
  // `<=` makes the loop also read the part after a trailing "/" as an empty part, which the check
  // rejects; for "a/b" the parts are "a" and "b", then begin is 4 and the loop ends.
  while (begin <= path.size()) {
    size_t end = path.find(L'/', begin);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view part = std::wstring_view(path).substr(begin, end - begin);
    FUZZ_CHECK(!part.empty() && part != L"." && part != L"..");
    begin = end + 1;
  }
}

// The package names in the shared context are cleared so one load cannot see what the previous
// load left there.
int LoadFresh(RuntimeManifest& manifest, const std::wstring& path, bool launcherMode) {
  LauncherContext& context = GetLauncherContext();
  context.clientPackage.clear();
  context.launcherPackage.clear();
  manifest.launcherMode = launcherMode;
  return manifest.Load(path);
}

void CheckLoad(const RuntimeManifest& manifest, int result) {
  if (result != 0) {
    // A failed load must report itself unloaded and leave every folder, name and path getter
    // empty.
    FUZZ_CHECK(!manifest.IsLoaded());
    FUZZ_CHECK(manifest.GetCacheFolder().empty() && manifest.GetConfigFolder().empty());
    FUZZ_CHECK(manifest.GetLaunchExeName().empty() && manifest.GetZipPath().empty());
    return;
  }
  FUZZ_CHECK(Contained(manifest.zipPackage) && Contained(manifest.launchExeName));
  const CWString folder = manifest.cacheFolder;
  for (const ManifestFileEntry& entry : manifest.files) {
    const CWString path = manifest.FilePath(entry);
    // Every file path must lie under the cache folder, and the rest of the path must be contained.
    FUZZ_CHECK(path.starts_with(folder));
    FUZZ_CHECK(Contained(path.substr(folder.size())));
    FUZZ_CHECK(Contained(entry.RelativePath()));
  }
}

void CheckAgree(const RuntimeManifest& a, const RuntimeManifest& b) {
  // Two fresh loads of the same bytes in the same mode must agree field by field and file by file.
  FUZZ_CHECK(a.loadResult == b.loadResult && a.IsLoaded() == b.IsLoaded());
  FUZZ_CHECK(a.packageName == b.packageName && a.zipPackage == b.zipPackage);
  FUZZ_CHECK(a.cacheFolder == b.cacheFolder && a.launchExeName == b.launchExeName);
  FUZZ_CHECK(a.fileHash == b.fileHash && a.rsaFileHash == b.rsaFileHash);
  FUZZ_CHECK(a.files.size() == b.files.size());
  for (size_t i = 0; i < a.files.size(); ++i) {
    FUZZ_CHECK(a.files[i].RelativePath() == b.files[i].RelativePath());
    FUZZ_CHECK(a.files[i].FileHash() == b.files[i].FileHash());
    FUZZ_CHECK(a.files[i].RsaFileHash() == b.files[i].RsaFileHash());
  }
}

// An unversioned manifest is trusted on its own MD5 (in either case), on nothing else.
void CheckOwnMd5(RuntimeManifest& manifest, std::string_view bytes) {
  LauncherContext& context = GetLauncherContext();
  std::wstring own = Md5Hex(bytes);
  // ValidateXml must accept the file's own MD5 in lower or upper case, and reject both the MD5 of
  // different bytes and an empty expected hash.
  context.expectedManifestHash = own;
  FUZZ_CHECK(manifest.ValidateXml());
  for (wchar_t& c : own) c = static_cast<wchar_t>(std::towupper(c));
  context.expectedManifestHash = own;
  FUZZ_CHECK(manifest.ValidateXml());
  context.expectedManifestHash = Md5Hex(std::string(bytes) + "x");
  FUZZ_CHECK(!manifest.ValidateXml());
  context.expectedManifestHash.clear();
  FUZZ_CHECK(!manifest.ValidateXml());
}

}  // namespace

void FuzzManifest(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  LauncherContext& context = GetLauncherContext();
  const bool verbose = context.verbose;
  context.verbose = false;
  // Both storage folders lie inside the scratch folder. The verbose flag and log level are saved
  // here and put back at the end.
  context.binaryStorageFolder = CWString(ScratchFolder::Path().wstring() + L"/storage/");
  context.configStorageFolder = CWString(ScratchFolder::Path().wstring() + L"/config/");
  const std::wstring path = ScratchFolder::Write("manifest.xml", bytes).wstring();

  for (const wchar_t* platform : kPlatforms) {
    context.clientPlatform = platform;
    context.launcherPlatform = platform;
    for (const bool launcherMode : {false, true}) {
      RuntimeManifest first;
      const int result = LoadFresh(first, path, launcherMode);
      CheckLoad(first, result);
      RuntimeManifest second;
      LoadFresh(second, path, launcherMode);
      CheckAgree(first, second);
      // The MD5 check runs only for successful loads without a version.
      if (result == 0 && first.IsLoaded() && !first.version) {
        CheckOwnMd5(first, bytes);
      }
    }
  }
  // The contained-path rule is tried on the raw bytes, apart from any load.
  CheckContainedPath(Utf8ViewToWide(bytes.data(), bytes.size()));
  context.verbose = verbose;
  g_LogWrite.level = level;
}
