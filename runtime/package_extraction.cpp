// The three extraction operations, each on a fresh zip reader, and their log callbacks.
#include "runtime/package_extraction.h"

#include <memory>

#include "context/folder_refusal.h"
#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/folder_operations.h"
#include "foundation/log_write.h"
#include "platform/file_removal.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "runtime/launcher_package.h"
#include "runtime/package_space.h"
#include "runtime/runtime_manifest.h"
#include "runtime/zip_reader.h"

namespace {

// Creates a reader (runtime packages keep existing files) and opens the zip; the reader's code.
int OpenPackage(std::unique_ptr<ZipReader>& reader, const CWString& zipPath, bool keepExisting) {
  reader = ZipReader::Create();
  if (!reader) return ZIP_MEM_ERROR;
  if (keepExisting) reader->SetOverwriteCallback(ExtractSkipCallback, nullptr);
  return reader->OpenFile(WideToUtf8(zipPath));
}

// Unpacks the opened zip unless it would leave its file system nearly full; then nothing is
// written and `cause` tells the sizes. The check reads the reader's own directory.
int ExtractInto(ZipReader& reader, const CWString& zipPath, const CWString& destination,
                CWString& cause) {
  if (const int result = CheckRoomForPackage(reader, zipPath, destination, cause)) {
    return result;
  }
  reader.SetEntryCallback(ExtractProgressCallback, nullptr);
  return reader.SaveAll(WideToUtf8(destination));
}

// Why opening or extracting ended with `result`: the room check's `cause`, else the reader's
// own, else for a failed write the text of its error, each ending in a line break; "" when
// none says.
CWString FailureReason(int result, const CWString& cause, const ZipReader* reader) {
  if (!cause.empty()) return cause;
  if (reader != nullptr && !reader->FailureCause().empty()) {
    return EscapeControls(platform::DecodeUtf8(reader->FailureCause())) + L"\n";
  }
  if (result != ZIP_WRITE_ERROR) return CWString();
  const auto text = platform::ErrorMessage(platform::LastError());
  return text ? CWString(*text) + L"\n" : CWString();
}

// A launcher package's folder while it is unpacked.
constexpr wchar_t kUnpackingSuffix[] = L".qorpart";

// Renames the unpacked folder `from` to `to`; an earlier folder there (damaged or refused) is
// moved aside and removed. 0, or ZIP_WRITE_ERROR with `cause` saying why.
int PutInPlace(const CWString& from, const CWString& to, CWString& cause) {
  int result = platform::RenameOver(from, to);
  if (result != 0 && platform::KindOf(to) != platform::EntryKind::None) {
    const CWString retired = to + L".qorold";
    RemoveFolderTree(retired, nullptr);
    result = platform::RenameNoReplace(to, retired);
    if (result == 0) result = platform::RenameOver(from, to);
    RemoveFolderTree(retired, nullptr);
  }
  if (result == 0) return ZIP_OK;
  cause.Format(L"Unable to move %s to %s: %s\n", EscapeControls(from), EscapeControls(to),
               ErrorCodeText(result));
  return ZIP_WRITE_ERROR;
}

[[noreturn]] void FailWith2(std::unique_ptr<ZipReader>& reader, const CWString& message) {
  reader.reset();
  ReportFailure(message);
  ExitWithCode(2);
}

}  // namespace

int ExtractProgressCallback(ZipReader*, void*, const ZipEntryInfo& entry, const std::string&) {
  if (LogWanted(10)) Log(10, L"Extracting: %s\n", EscapeControls(platform::DecodeUtf8(entry.name)));
  return 0;
}

int ExtractSkipCallback(ZipReader*, void*, const ZipEntryInfo&, const std::string& targetPath) {
  if (LogWanted(10))
    Log(10, L"(skipping file) %s\n", EscapeControls(platform::DecodeUtf8(targetPath)));
  return ZIP_EXIST_ERROR;
}

void DeployRuntimePackage(LauncherContext& context) {
  RuntimeManifest& manifest = GetRuntimeManifest();
  const CWString zipPath = manifest.GetZipPath(context);
  RequireTrustedFolder(manifest.GetCacheFolder(), LinkAtName::Replaced);
  std::unique_ptr<ZipReader> reader;
  if (const int result = OpenPackage(reader, zipPath, true)) {
    CWString message;
    message.Format(L"Could not open %s.\n", EscapeControls(zipPath));
    message += FailureReason(result, CWString(), reader.get());
    FailWith2(reader, message);
  }
  CWString cause;
  const int result = ExtractInto(*reader, zipPath, manifest.GetCacheFolder(), cause);
  if (result == ZIP_OK) {
    Log(1, L"Package deployed successfully: %s\n", EscapeControls(zipPath));
  } else {
    // The checks that follow decide the run's end; the user learns why the files are missing.
    CWString message;
    message.Format(L"Package deployed with error (%d): %s\n", result, EscapeControls(zipPath));
    message += FailureReason(result, cause, reader.get());
    ReportFailure(message);
  }
}

int SecureExtract(LauncherContext& context, CWString& message) {
  RuntimeManifest& manifest = GetRuntimeManifest();
  const CWString zipPath = manifest.GetZipPath(context);
  Log(1, L"Secure Launch extracting: %s\n", EscapeControls(zipPath));
  RequireTrustedFolder(manifest.GetCacheFolder(), LinkAtName::Replaced);
  std::unique_ptr<ZipReader> reader;
  int result = OpenPackage(reader, zipPath, true);
  if (result != ZIP_OK) {
    message.Format(L"Package unable to be deployed with error (%d, %d): %s\n", result,
                   platform::LastError(), EscapeControls(zipPath));
    message += FailureReason(result, CWString(), reader.get());
    return result;
  }
  CWString cause;
  result = ExtractInto(*reader, zipPath, manifest.GetCacheFolder(), cause);
  if (result != ZIP_OK) {
    message.Format(L"Package deployed with error (%d, %d): %s\n", result, platform::LastError(),
                   EscapeControls(zipPath));
    message += FailureReason(result, cause, reader.get());
    return result;
  }
  Log(1, L"Package deployed successfully: %s\n", EscapeControls(zipPath));
  return ZIP_OK;
}

void UnzipLauncherPackage(LauncherContext& context) {
  const CWString storageFolder = context.GetStorageFolder();
  const CWString packageName = GetLauncherPackageName(context);
  CWString zipPath(storageFolder);
  zipPath += packageName;
  const CWString cacheFolder = GetLauncherCacheFolder(context);
  RequireTrustedFolder(cacheFolder, LinkAtName::Replaced);
  // Unpacked beside its place and renamed into it when complete, so an interrupted run never
  // leaves a folder under the cache folder's name. The caller holds the version's lock: what
  // lies at the private name is what an interrupted run left.
  const CWString unpacking = cacheFolder + kUnpackingSuffix;
  RemoveFolderTree(unpacking, nullptr);
  std::unique_ptr<ZipReader> reader;
  CWString cause;
  int result = OpenPackage(reader, zipPath, false);
  if (result == ZIP_OK) result = ExtractInto(*reader, zipPath, unpacking, cause);
  // Why it failed is taken from the reader before it closes the zip.
  if (result != ZIP_OK) cause = FailureReason(result, cause, reader.get());
  reader.reset();
  if (result == ZIP_OK) result = PutInPlace(unpacking, cacheFolder, cause);
  if (result != ZIP_OK) {
    RemoveFolderTree(unpacking, nullptr);
    CWString message;
    message.Format(L"Could not open %s%s\n", EscapeControls(storageFolder),
                   EscapeControls(packageName));
    message += cause;
    FailWith2(reader, message);
  }
}
