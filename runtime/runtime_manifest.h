// The process-wide parsed manifest of a runtime or of a launcher package: the package chosen
// for this platform, its folders, launch program and file entries, and the checks that trust them.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log_line_cap.h"
#include "foundation/wide_string.h"
#include "runtime/signature_checks.h"

class LauncherContext;

// A manifest lists a package's files: far below this, which keeps a hostile one out of memory.
inline constexpr std::size_t kManifestSizeLimit = 16 * 1024 * 1024;

// One "file" entry of the selected package. A runtime may list tens of thousands, so each holds
// its texts in one allocation, one byte a character where they are ASCII.
class ManifestFileEntry {
 public:
  ManifestFileEntry() = default;
  ManifestFileEntry(ManifestFileEntry&&) = default;
  ManifestFileEntry& operator=(ManifestFileEntry&&) = default;
  // `relativePath` below the cache folder; the others as the manifest wrote them (UTF-8).
  ManifestFileEntry(std::wstring_view relativePath, std::string_view fileHash,
                    std::string_view rsaFileHash, std::string_view id);

  CWString RelativePath() const;
  CWString FileHash() const;     // MD5 of the file, hex
  CWString RsaFileHash() const;  // Base64 RSA-SHA256 signature of the file
  CWString Id() const;           // kept as read; nothing uses it

 private:
  static constexpr std::uint32_t kWidePath = 0x80000000u;
  std::size_t PathBytes() const { return pathBytes_ & ~kWidePath; }
  std::string_view Part(std::size_t start, std::size_t size) const;

  // The relative path (its wide characters' bytes unless ASCII), then the three texts; 24 bytes
  // an entry besides them.
  std::unique_ptr<char[]> text_;
  std::uint32_t pathBytes_ = 0;
  std::uint32_t fileHashBytes_ = 0;
  std::uint32_t rsaFileHashBytes_ = 0;
  std::uint32_t idBytes_ = 0;
};

class RuntimeManifest {
 public:
  RuntimeManifest() = default;
  RuntimeManifest(const RuntimeManifest&) = delete;
  RuntimeManifest& operator=(const RuntimeManifest&) = delete;

  // Reads the manifest at `path` (a regular file, opened without blocking) and selects the
  // first plat and package for the context's platform (element names in any ASCII case,
  // attribute names exact): 0 (also when no package matches), 1 when malformed or naming a path
  // outside its folder, else the XML loader's code (3 not opened, 5 not read, 13 empty, a parse
  // code). Non-zero leaves it reset; every path is checked first, so a refused package leaves
  // the previous package's fields.
  int Load(const std::wstring& path);
  // Drops what the load kept of the document's sections, and launcherMode; the package fields
  // and `files` stay. Always 0.
  int Reset();
  // True when the loaded document had its qormanifest, platformpackagemap and packagelist.
  bool IsLoaded() const;
  // True when the last Load selected a package for the platform.
  bool HasPackage() const { return hasPackage_; }
  // Why the last Load failed, in words ("" after one that succeeded).
  const CWString& LoadFailure() const { return loadFailure_; }

  // The selected package's folders (ending with "/") and launch program; "" unless loaded.
  CWString GetCacheFolder() const;
  CWString GetConfigFolder() const;
  CWString GetLaunchExeName() const;
  // The package zip beside the manifest, under the storage folder of `context` as it is now
  // (of GetLauncherContext() without one); "" unless loaded.
  CWString GetZipPath(const LauncherContext& context) const;
  CWString GetZipPath() const;

  // True when the manifest file itself is the publisher's (MD5 from the link, or its signature).
  bool ValidateXml();
  // True when the selected package's zip is the publisher's.
  bool ValidateZip() const;
  // ValidateZip with the zip's digests already known (taken as it was written, with nothing
  // able to change it since); null reads the zip.
  bool ValidateZip(const FileDigests* known) const;
  // The digests ValidateZip needs: MD5, and SHA-256 for a signed manifest.
  unsigned ZipDigestKinds() const;
  // True when every file entry is the publisher's; false for an empty list. The files are hashed
  // on up to 16 threads (one for fewer than 32 files); results, log lines and their order are
  // those of checking the entries one by one, stopping at the first failure. Like the two checks
  // below, it logs lines about kPerFileLogLines files at most, then how many it left out.
  bool ValidateFiles() const;
  // ValidateFiles on `threads` threads.
  bool ValidateFiles(unsigned threads) const;
  // For the repair after a failed ValidateFiles, with nothing changed since: checks every entry
  // (hashing only those that check did not reach), logs each entry's lines in manifest order
  // and calls `failed` for each failing entry after its lines; the failing entries' indices.
  std::vector<std::size_t> CheckEveryFile(
      const std::function<void(const ManifestFileEntry&)>& failed) const;
  // ValidateFiles over the entries at `indices` only, in their order.
  bool ValidateFilesAt(std::span<const std::size_t> indices) const;
  // The file of `entry`: the cache folder followed by its relative path.
  CWString FilePath(const ManifestFileEntry& entry) const;
  // True when the file of `entry` passes its own check (MD5 unversioned, else its signature).
  bool ValidateFileEntry(const ManifestFileEntry& entry) const;

  int loadResult = 0;
  // What the checks need of the document, which is dropped once loaded: the root's version
  // (none marks the unversioned format) and signature attributes, the signature element's text
  // ("" when it has none), and how many plat and package elements were listed.
  std::optional<std::string> version;
  std::optional<std::string> signatureAttribute;
  std::optional<std::string> signature;
  std::size_t platCount = 0;
  std::size_t packageCount = 0;
  CWString fileHash;
  CWString rsaFileHash;
  CWString packageName;
  CWString zipPackage;
  CWString cacheFolder;
  CWString configFolder;
  CWString launchExeName;
  std::vector<ManifestFileEntry> files;
  std::string manifestPath;  // UTF-8
  CWString manifestPathWide;
  std::string presetLaunchName;  // UTF-8; set by the self-update before a launcher manifest
  bool launcherMode = false;     // choose the launcher's platform and package

 private:
  bool loaded_ = false;
  bool hasPackage_ = false;
  CWString loadFailure_;
  // What hashing one entry gave, logged and judged later by ReportFileEntry.
  struct EntryOutcome {
    Md5Hex md5{};
    SignatureOutcome signature;
    bool hashed = false;
    bool md5Matched = false;
  };
  // Logs the entry's lines while `cap` allows (a file that passed logs only at level 10);
  // whether it passed.
  bool ReportFileEntry(const ManifestFileEntry& entry, const EntryOutcome& outcome,
                       LogLineCap& cap) const;
  std::vector<std::size_t> AllEntries() const;
  // Hashes the entries at `indices` on `threads` threads into `outcomes` (one per index).
  void HashEntries(std::span<const std::size_t> indices, std::vector<EntryOutcome>& outcomes,
                   bool stopAtFailure, unsigned threads) const;
  // What the last failed ValidateFiles hashed, for CheckEveryFile.
  mutable std::vector<EntryOutcome> lastCheck_;

  // Checks the selected package's paths, keeps its fields and folders and reads its file
  // entries: 0, or 1 (reset) for an unsafe path or a missing zip name.
  int TakePackage(tinyxml2::XMLElement* package, const std::wstring& path);
};

// The one manifest, created on first use and never destroyed.
RuntimeManifest& GetRuntimeManifest();
