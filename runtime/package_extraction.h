// Extraction of runtime and launcher packages into their cache folders: runtime packages keep
// files that exist, launcher packages replace them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wide_string.h"

class LauncherContext;
class ZipReader;
struct ZipEntryInfo;

// Extracts the loaded runtime manifest's package (kept files are not overwritten); 0 on
// success, else the zip reader's error code with `message` filled. A cache folder another user
// could change ends the run with 2 first (RequireTrustedFolder), as in the two below.
int SecureExtract(LauncherContext& context, CWString& message);

// The files an extraction wrote, without those it kept: 8 bytes a file, as a runtime may have
// tens of thousands. Files are known by a 64-bit hash of their UTF-8 path, so two paths of one
// package are taken for each other only by a chance far below any other fault.
class ExtractedFiles {
 public:
  void Add(std::string_view path);
  void Remove(std::string_view path);
  bool Contains(std::string_view path) const;

 private:
  // In the order added until the first look-up sorts them.
  mutable std::vector<std::uint64_t> hashes_;
  mutable bool sorted_ = false;
};

// Extracts the loaded runtime manifest's package into its cache folder, keeping files that
// exist; ends the run with 2 when the zip cannot be opened, returns after any other outcome.
void DeployRuntimePackage(LauncherContext& context);
// The same, recording in `written` (unless null) the files written; the extraction's code.
int DeployRuntimePackage(LauncherContext& context, ExtractedFiles* written);

// Extracts the required launcher version's package into its cache folder, replacing files;
// ends the run with 2 on any failure.
void UnzipLauncherPackage(LauncherContext& context);

// Logs "Extracting: <name>" at level 10 and adds the target to the ExtractedFiles at
// `userData` (unless null); 0.
int ExtractProgressCallback(ZipReader* reader, void* userData, const ZipEntryInfo& entry,
                            const std::string& targetPath);

// Logs "(skipping file) <target>" at level 10 and takes the target out of the ExtractedFiles at
// `userData` (unless null); -107, so the existing file is kept.
int ExtractSkipCallback(ZipReader* reader, void* userData, const ZipEntryInfo& entry,
                        const std::string& targetPath);
