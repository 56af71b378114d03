// The manifest object and its file entries: reset, state and folder getters, and the one
// instance.
#include "runtime/runtime_manifest.h"

#include <algorithm>
#include <cstring>

#include "context/launcher_context.h"

namespace {

bool IsAscii(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
}

}  // namespace

ManifestFileEntry::ManifestFileEntry(std::wstring_view relativePath, std::string_view fileHash,
                                     std::string_view rsaFileHash, std::string_view id)
    : widePath_(!IsAscii(relativePath)) {
  const std::size_t pathBytes = relativePath.size() * (widePath_ ? sizeof(wchar_t) : 1);
  text_.reserve(pathBytes + fileHash.size() + rsaFileHash.size() + id.size());
  if (widePath_) {
    text_.append(reinterpret_cast<const char*>(relativePath.data()), pathBytes);
  } else {
    for (const wchar_t c : relativePath) text_.push_back(static_cast<char>(c));
  }
  text_.append(fileHash).append(rsaFileHash).append(id);
  // A manifest is at most 16 MiB, so every size fits.
  pathBytes_ = static_cast<std::uint32_t>(pathBytes);
  fileHashBytes_ = static_cast<std::uint32_t>(fileHash.size());
  rsaFileHashBytes_ = static_cast<std::uint32_t>(rsaFileHash.size());
}

std::string_view ManifestFileEntry::Part(std::size_t start, std::size_t size) const {
  return std::string_view(text_).substr(start, size);
}

CWString ManifestFileEntry::RelativePath() const {
  const std::string_view bytes = Part(0, pathBytes_);
  CWString path;
  if (widePath_) {
    path.resize(bytes.size() / sizeof(wchar_t));
    std::memcpy(path.data(), bytes.data(), bytes.size());
  } else {
    path.assign(bytes.begin(), bytes.end());
  }
  return path;
}

CWString ManifestFileEntry::FileHash() const {
  return CWString(std::string(Part(pathBytes_, fileHashBytes_)));
}

CWString ManifestFileEntry::RsaFileHash() const {
  return CWString(std::string(Part(pathBytes_ + fileHashBytes_, rsaFileHashBytes_)));
}

CWString ManifestFileEntry::Id() const {
  return CWString(
      std::string(Part(pathBytes_ + fileHashBytes_ + rsaFileHashBytes_, std::string_view::npos)));
}

int RuntimeManifest::Reset() {
  loaded_ = false;
  version.reset();
  signatureAttribute.reset();
  signature.reset();
  platCount = 0;
  packageCount = 0;
  launcherMode = false;
  lastCheck_.clear();
  return 0;
}

bool RuntimeManifest::IsLoaded() const { return loaded_; }

CWString RuntimeManifest::FilePath(const ManifestFileEntry& entry) const {
  return cacheFolder + entry.RelativePath();
}

CWString RuntimeManifest::GetCacheFolder() const { return IsLoaded() ? cacheFolder : CWString(); }

CWString RuntimeManifest::GetConfigFolder() const { return IsLoaded() ? configFolder : CWString(); }

CWString RuntimeManifest::GetLaunchExeName() const {
  return IsLoaded() ? launchExeName : CWString();
}

CWString RuntimeManifest::GetZipPath(const LauncherContext& context) const {
  if (!IsLoaded()) return CWString();
  CWString path = context.GetStorageFolder();
  path.AddTrailingSeparator();
  path.append(zipPackage);
  return path;
}

CWString RuntimeManifest::GetZipPath() const { return GetZipPath(GetLauncherContext()); }

RuntimeManifest& GetRuntimeManifest() {
  // Deliberately leaked, like the launcher context: used until the process ends.
  static RuntimeManifest* const manifest = new RuntimeManifest();
  return *manifest;
}
