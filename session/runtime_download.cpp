// Manifest and package: each downloaded at most once per run, checked, then extracted.
#include "session/runtime_download.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/log_line_cap.h"
#include "foundation/log_write.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "runtime/file_digest.h"
#include "runtime/package_extraction.h"
#include "runtime/runtime_manifest.h"
#include "runtime/storage_lock.h"
#include "server/credential_masking.h"
#include "server/file_download.h"
#include "server/http_request.h"
#include "server/rest_endpoints.h"
#include "session/client_start.h"
#include "session/package_bounds.h"
#include "session/session_failure.h"
#include "session/storage_folders.h"
#include "ui/trust_question.h"

namespace {

// A manifest is small: a larger body is refused before it fills the disk or the memory, and
// like a reply read into memory it has a deadline.
constexpr std::int64_t kManifestMaxBytes = 16 * 1024 * 1024;

// The digests of a zip taken from its bytes as the download writes them, so that its check
// need not read it again: the file is private to the run and the runtime is locked.
class DownloadDigests : public DownloadObserver {
 public:
  explicit DownloadDigests(unsigned kinds) : kinds_(kinds) {}
  void Begin() override { ok_ = hasher_.Start(kinds_); }
  void Bytes(const char* bytes, std::size_t size) override {
    ok_ = ok_ && hasher_.Update(bytes, size);
  }
  // The digests of the download that gave the target; false when there was none.
  bool Take(FileDigests& out) {
    const bool taken = ok_ && published && hasher_.Finish(out);
    ok_ = false;
    return taken;
  }

  bool published = false;  // the last download reached its target

 private:
  FileHasher hasher_;
  unsigned kinds_;
  bool ok_ = false;
};

// One file of the runtime's packages and where its download goes.
struct PackageFile {
  CWString name;           // on the server
  CWString target;         // the download's target
  const wchar_t* failure;  // fatal text when the target cannot be written
  DownloadBounds bounds;
  DownloadDigests* digests = nullptr;
  // Every failed transfer ends the run: what is left at the target already failed its check.
  bool failureEnds = false;
};

// Fetches `file`; a target that cannot be written (or a cancelled proxy prompt), or any failure
// when the file says so, ends the run with 2 after its failure text with both URLs, the result
// and the cause; any other failure shows and logs that text and the run goes on. Why a transfer
// failed goes to `cause` (empty when it did not).
void Download(LauncherContext& context, const PackageFile& file, CWString& cause) {
  const CWString url = BuildPackageUrl(context, false, file.name);
  const CWString displayUrl = BuildPackageUrl(context, true, file.name);
  long status = 0;
  cause.clear();
  const int result = DownloadToFile(url, file.target, status, file.bounds, &cause, file.digests);
  if (file.digests != nullptr) file.digests->published = result == 0 && status == 200;
  if (result == 0) return;
  CWString text;
  text.Format(file.failure, UrlForLog(context, url), UrlForLog(context, displayUrl), result);
  if (status == 2 || file.failureEnds) {
    if (!cause.empty()) text.append(EscapeControls(cause)).append(L"\n");
    EndSessionStart(text, 2);
  }
  // Not the end of the run: the checks that follow decide, but the user learns what failed.
  ReportFailure(text);
}

// An old unsigned manifest may still be trusted by the user; a signed one that fails never.
// Only a manifest that loaded is put to the user: anything else is no manifest at all.
// The first line of every report of a manifest that cannot be used.
CWString InvalidManifestLine(const LauncherContext& context, const CWString& manifestPath) {
  CWString line;
  return line.Format(L"Fail to load a valid manifest %s for runtime %s\n",
                     EscapeControls(manifestPath), EscapeControls(context.runtime));
}

void DecideOnInvalidManifest(LauncherContext& context, const CWString& manifestPath) {
  RuntimeManifest& manifest = GetRuntimeManifest();
  const CWString site = UrlForLog(context, GetServerBaseUrl(context, true));
  Log(1, L"%s", InvalidManifestLine(context, manifestPath));
  if (!manifest.IsLoaded()) {
    EndSessionStart(InvalidManifestLine(context, manifestPath) + manifest.LoadFailure() + L"\n", 2);
  }
  if (manifest.signature) {
    CWString text;
    text.Format(
        L"This Velantis Session will not launch. The runtime manifest from site %s failed the "
        L"Tarnwell signature check and it is not safe for this launch to continue.",
        site);
    PrintResultText(1, text);
    Log(1, L"%s\n", text);
    ExitWithCode(5);
  }
  if (!AskToTrustOldManifest(context, site)) {
    // A No given in a window leaves nothing on the console otherwise.
    CWString text;
    EndSessionStart(text.Format(L"User decided to exit launch by not trusting site %s\n", site), 5);
  }
  Log(1, L"User decided to launch by trusting site %s\n", site);
}

// Makes sure the file at `path` passes `check`, downloading `file` at most once: first when
// `path` cannot be read, else after the file already there fails. `check` is told whether the
// file was downloaded. False when the downloaded file fails as well, with `cause` saying why
// its transfer failed (empty when it did not).
template <typename Check>
bool ObtainFile(LauncherContext& context, const CWString& path, const PackageFile& file,
                CWString& cause, Check check) {
  const bool missing = !platform::CanOpenForReading(path);
  if (missing) Download(context, file, cause);
  if (check(missing)) return true;
  if (missing) return false;
  Download(context, file, cause);
  return check(true);
}

// Loads the manifest, downloading it once when it is missing, does not load or fails its check.
void ObtainManifest(LauncherContext& context, const CWString& manifestPath) {
  RuntimeManifest& manifest = GetRuntimeManifest();
  // Only a manifest that loaded is checked: a digest matching unreadable bytes proves nothing.
  const auto check = [&](bool) {
    return manifest.Load(manifestPath) == 0 && manifest.ValidateXml();
  };
  PackageFile file{context.runtime + L".xml",
                   manifestPath,
                   L"Fail to download XML file! [%s, %s] Error code: %d\n",
                   {kManifestMaxBytes, 0, ReplyDeadlineS()}};
  file.failureEnds = true;
  CWString cause;
  if (!ObtainFile(context, manifestPath, file, cause, check)) {
    DecideOnInvalidManifest(context, manifestPath);
  }
  if (!manifest.HasPackage()) {
    CWString reason;
    reason.Format(L"It names no package for the platform %s.\n",
                  EscapeControls(context.clientPlatform));
    EndSessionStart(InvalidManifestLine(context, manifestPath) + reason, 2);
  }
}

// Makes sure the package zip is present and passes its check, downloading it at most once.
void ObtainPackage(LauncherContext& context) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  const CWString packageName = manifest.zipPackage;
  const CWString packagePath = manifest.GetZipPath(context);
  CWString target = context.GetStorageFolder();
  target.AddTrailingSeparator();
  target.append(packageName);
  DownloadDigests digests(manifest.ZipDigestKinds());
  const PackageFile file{packageName, target,
                         L"Fail to download ZIP file! [%s, %s] Error code: %d\n",
                         PackageDownloadBounds(kRuntimePackageMaxBytes), &digests};
  CWString cause;
  const auto check = [&](bool downloaded) {
    FileDigests known;
    const bool useKnown = downloaded && target == packagePath && digests.Take(known);
    return manifest.ValidateZip(useKnown ? &known : nullptr);
  };
  if (!ObtainFile(context, packagePath, file, cause, check)) {
    CWString text;
    text.Format(L"Fail to download a valid ZIP %s for runtime %s\n", EscapeControls(packagePath),
                EscapeControls(context.runtime));
    if (!cause.empty()) text.append(EscapeControls(cause)).append(L"\n");
    EndSessionStart(text, 2);
  }
}

// Removes each file entry that fails its own check from the cache folder, never through a
// link below it; the indices of those entries.
std::vector<std::size_t> RemoveFailedRuntimeFiles(const RuntimeManifest& manifest) {
  const CWString cache = manifest.GetCacheFolder();
  platform::FolderTree tree;
  const bool open = platform::OpenFolderTree(cache, tree) == 0;
  LogLineCap cap;
  std::vector<std::size_t> failed = manifest.CheckEveryFile([&](const ManifestFileEntry& entry) {
    if (cap.Take()) {
      Log(1, L"Removing runtime file %s that failed its check\n",
          EscapeControls(manifest.FilePath(entry)));
    }
    // Entry paths are contained below the cache folder.
    if (open) platform::RemoveFileBelow(tree, entry.RelativePath());
  });
  if (cap.Skipped() > 0) {
    Log(1, L"Removed %llu more runtime files that failed their check\n",
        static_cast<unsigned long long>(cap.Skipped()));
  }
  return failed;
}

// Extraction keeps existing files, so a changed file would fail every later start: remove the
// files that fail their check and extract once more. Only the files put back are checked again:
// the others passed and nothing has written them since.
void RepairFiles(LauncherContext& context) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  const std::vector<std::size_t> removed = RemoveFailedRuntimeFiles(manifest);
  DeployRuntimePackage(context);
  if (!manifest.ValidateFilesAt(removed)) {
    CWString text;
    text.Format(L"Fail to validate the runtime files in %s for runtime %s\n",
                EscapeControls(manifest.GetCacheFolder()), EscapeControls(context.runtime));
    EndSessionStart(text, 13);
  }
}

}  // namespace

void PrepareRuntimeAndStartClient(LauncherContext& context, const CWString& manifestPath) {
  // Simultaneous launches of one runtime take turns: the later ones find the files valid. The
  // lock is held until the client runs (the run ends there), so a cleanup sees either the lock
  // or the running client.
  const platform::FileLock lock = LockStorageEntry(context, context.runtime);
  ObtainManifest(context, manifestPath);
  ObtainPackage(context);
  DeployRuntimePackage(context);
  if (!GetRuntimeManifest().ValidateFiles()) RepairFiles(context);
  EnsureClientConfigFolder();
  LaunchClient(context);
}
