// The manifest object and its file entries: reset, state and folder getters, and the one
// instance.
#include "runtime/runtime_manifest.h"

#include <algorithm>
#include <cstring>

#include "context/launcher_context.h"

namespace {

// The `c >= 0` test covers a signed wchar_t; only code units below 0x80 count as ASCII.
bool IsAscii(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
}

}  // namespace

ManifestFileEntry::ManifestFileEntry(std::wstring_view relativePath, std::string_view fileHash,
                                     std::string_view rsaFileHash, std::string_view id) {
  // One non-ASCII character makes the whole path stored as raw wchar_t bytes; otherwise each
  // character takes one byte.
  const bool wide = !IsAscii(relativePath);
  const std::size_t pathBytes = relativePath.size() * (wide ? sizeof(wchar_t) : 1);
  // Left uninitialised because every byte is written below, in this order: path, file hash, RSA
  // hash, id.
  text_ = std::make_unique_for_overwrite<char[]>(pathBytes + fileHash.size() + rsaFileHash.size() +
                                                 id.size());
  char* out = text_.get();
  if (wide) {
    std::memcpy(out, relativePath.data(), pathBytes);
    out += pathBytes;
  } else {
    // Narrowing loses nothing, since every character is below 0x80.
    for (const wchar_t c : relativePath) *out++ = static_cast<char>(c);
  }
  for (const std::string_view part : {fileHash, rsaFileHash, id}) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  // A manifest is at most 16 MiB, so every size fits; the top bit marks a wide path.
  pathBytes_ = static_cast<std::uint32_t>(pathBytes) | (wide ? kWidePath : 0);
  fileHashBytes_ = static_cast<std::uint32_t>(fileHash.size());
  rsaFileHashBytes_ = static_cast<std::uint32_t>(rsaFileHash.size());
  idBytes_ = static_cast<std::uint32_t>(id.size());
}

// A zero-size part gives an empty view without touching the buffer, which is null in a
// default-constructed entry.
std::string_view ManifestFileEntry::Part(std::size_t start, std::size_t size) const {
  return size == 0 ? std::string_view() : std::string_view(text_.get() + start, size);
}

CWString ManifestFileEntry::RelativePath() const {
  const std::string_view bytes = Part(0, PathBytes());
  CWString path;
  if ((pathBytes_ & kWidePath) != 0) {
    // Wide paths come back as byte count divided by sizeof(wchar_t) characters; ASCII bytes each
    // widen to one character.
    path.resize(bytes.size() / sizeof(wchar_t));
    std::memcpy(path.data(), bytes.data(), bytes.size());
  } else {
    path.assign(bytes.begin(), bytes.end());
  }
  return path;
}

CWString ManifestFileEntry::FileHash() const {
  return CWString(std::string(Part(PathBytes(), fileHashBytes_)));
}

CWString ManifestFileEntry::RsaFileHash() const {
  return CWString(std::string(Part(PathBytes() + fileHashBytes_, rsaFileHashBytes_)));
}

CWString ManifestFileEntry::Id() const {
  // Offsets follow the stored order. With a 3-byte path, a 32-byte hash and a 344-byte RSA hash,
  // the id starts at byte 379.
  return CWString(std::string(Part(PathBytes() + fileHashBytes_ + rsaFileHashBytes_, idBytes_)));
}

int RuntimeManifest::Reset() {
  loaded_ = false;
  version.reset();
  signatureAttribute.reset();
  signature.reset();
  platCount = 0;
  packageCount = 0;
  launcherMode = false;
  // Also drops the outcomes a failed ValidateFiles kept, so CheckEveryFile cannot reuse them after
  // a reset.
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
  // The separator is added first, so a storage folder with or without a trailing separator joins
  // the zip name the same way.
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
