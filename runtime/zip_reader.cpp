// The zip reader: libarchive reads, platform/ writes below the destination without following
// links; names are cleaned and anything that could leave the destination is refused.
#include "runtime/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <new>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/wide_string.h"
#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kWriteBlock = 256 * 1024;

bool IsDriveRoot(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         (name.size() == 2 || name[2] == '/');
}

// The entry's name as UTF-8: libarchive's conversion, else the raw bytes with malformed ones
// replaced.
std::string EntryName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  const char* raw = archive_entry_pathname(entry);
  return raw == nullptr ? std::string() : platform::EncodeUtf8(platform::DecodeUtf8(raw));
}

// The path below the destination: "\" as "/", empty and "." segments dropped; false for an
// absolute name or one with a ".." segment.
bool RelativeName(std::string name, std::string& relative) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.starts_with('/') || IsDriveRoot(name)) return false;
  relative.clear();
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string segment = name.substr(begin, end - begin);
    if (segment == "..") return false;
    if (!segment.empty() && segment != ".") {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    begin = end + 1;
  }
  return true;
}

// Only regular files and folders are written; links, devices, FIFOs and sockets never are.
bool IsWritableKind(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
    return false;
  }
  const mode_t type = archive_entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR;
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::Create() {
  return std::unique_ptr<ZipReader>(new (std::nothrow) ZipReader());
}

void ZipReader::SetOverwriteCallback(ZipEntryCallback callback, void* userData) {
  overwrite_ = callback;
  overwriteData_ = userData;
}

void ZipReader::SetEntryCallback(ZipEntryCallback callback, void* userData) {
  announce_ = callback;
  announceData_ = userData;
}

LocalZoneNamed::LocalZoneNamed() : named_(!platform::GetEnv("TZ")) {
  if (named_) platform::SetEnv("TZ", ":/etc/localtime");
}

LocalZoneNamed::~LocalZoneNamed() {
  if (named_) platform::SetEnv("TZ", "");
}

void ZipReader::Close() {
  archive_.reset();
  zone_.reset();
}

int ZipReader::OpenFile(const std::string& path) {
  Close();
  {
    // Opened here first for the platform's error code: missing, unreadable or a folder.
    platform::InputFile probe;
    if (const int error = probe.Open(platform::DecodeUtf8(path))) {
      platform::SetLastError(error);
      return ZIP_OPEN_ERROR;
    }
  }
  zone_.emplace();
  archive_.reset(archive_read_new());
  if (!archive_) return ZIP_MEM_ERROR;
  archive_read_support_format_zip(archive_.get());
  if (archive_read_open_filename(archive_.get(), path.c_str(), kBlock) != ARCHIVE_OK) {
    Close();
    return ZIP_FORMAT_ERROR;
  }
  return ZIP_OK;
}

int ZipReader::SaveAll(const std::string& destination) {
  if (!archive_) return ZIP_OPEN_ERROR;
  platform::FolderTree tree;
  madeFolder_.clear();
  if (platform::OpenFolderTree(platform::DecodeUtf8(destination), tree) != 0) {
    return ZIP_WRITE_ERROR;
  }
  if (tree.ReplacedLink()) {
    Log(1, L"Removed a link in place of the folder %s; the folder was made anew\n",
        EscapeControls(platform::DecodeUtf8(destination)));
  }
  // Lets tests stop a run while a file is written but not yet named.
  pause_ = ExtractPause::FromEnvironment();
  int entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(archive_.get(), &entry);
    if (next == ARCHIVE_EOF) return entries == 0 ? ZIP_END_OF_LIST : ZIP_OK;
    if (next < ARCHIVE_WARN) return ZIP_FORMAT_ERROR;
    ++entries;
    if (const int result = SaveEntry(tree, destination, entry)) return result;
  }
}

int ZipReader::SaveEntry(const platform::FolderTree& tree, const std::string& destination,
                         archive_entry* entry) {
  ZipEntryInfo info{EntryName(entry)};
  std::string relative;
  const bool contained = RelativeName(info.name, relative);
  std::string target = destination;
  if (!target.empty() && !target.ends_with('/') && !relative.empty()) target += '/';
  target += contained ? relative : info.name;
  if (announce_ != nullptr) announce_(this, announceData_, info, target);
  if (!contained || !IsWritableKind(entry)) {
    Log(1, L"Refused zip entry: %s\n", EscapeControls(platform::DecodeUtf8(info.name)));
    return ZIP_FORMAT_ERROR;
  }

  const std::wstring wideRelative = platform::DecodeUtf8(relative);
  if (archive_entry_filetype(entry) == AE_IFDIR) {
    return platform::MakeFoldersBelow(tree, wideRelative) == 0 ? ZIP_OK : ZIP_WRITE_ERROR;
  }
  if (relative.empty()) return ZIP_WRITE_ERROR;  // a file cannot be the destination itself
  if (overwrite_ != nullptr &&
      platform::KindBelow(tree, wideRelative) != platform::EntryKind::None &&
      overwrite_(this, overwriteData_, info, target) == ZIP_EXIST_ERROR) {
    return ZIP_OK;
  }
  const size_t slash = relative.rfind('/');
  // Files of one folder come together: its folders are made once. CreateFileBelow walks the
  // path again without following links, so a folder swapped for a link meanwhile still fails.
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  if (!folder.empty() && folder != madeFolder_) {
    if (platform::MakeFoldersBelow(tree, platform::DecodeUtf8(folder)) != 0) return ZIP_WRITE_ERROR;
    madeFolder_ = folder;
  }
  platform::FileWriter file;
  if (platform::CreateFileBelow(tree, wideRelative, file) != 0) return ZIP_WRITE_ERROR;
  // A partial file never reaches its name: the next deployment would keep it as if complete.
  if (const int result = WriteData(file, entry)) return result;
  if (pause_ && pause_->atEnd && pause_->entry == info.name) pause_->Stop();
  const bool executable = (archive_entry_perm(entry) & 0111) != 0;
  return file.Finish(executable, archive_entry_mtime(entry)) == 0 ? ZIP_OK : ZIP_WRITE_ERROR;
}

int ZipReader::WriteData(platform::FileWriter& file, archive_entry* entry) {
  const bool sized = archive_entry_size_is_set(entry) != 0;
  const la_int64_t declared = archive_entry_size(entry);
  la_int64_t written = 0;
  // The decoder hands out small pieces: they are gathered into fewer, larger writes.
  pending_.clear();
  const auto flush = [&]() {
    const bool ok = pending_.empty() || file.Write(pending_) >= 0;
    pending_.clear();
    return ok;
  };
  const bool paused = pause_ && !pause_->atEnd && pause_->entry == EntryName(entry);
  for (;;) {
    if (paused && written >= pause_->bytes && flush()) pause_->Stop();
    const void* block = nullptr;
    size_t got = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive_.get(), &block, &got, &offset);
    if (result == ARCHIVE_EOF) return flush() ? ZIP_OK : ZIP_WRITE_ERROR;
    if (result != ARCHIVE_OK) {
      const char* text = archive_error_string(archive_.get());
      return text != nullptr && std::strncmp(text, "ZIP bad CRC", 11) == 0 ? ZIP_CRC_ERROR
                                                                           : ZIP_DATA_ERROR;
    }
    // Zip entries are never sparse: every block follows the previous one.
    if (offset != written) return ZIP_DATA_ERROR;
    const la_int64_t size = static_cast<la_int64_t>(got);
    if (sized && written + size > declared) return ZIP_DATA_ERROR;
    // A test's stop lands exactly on its byte.
    if (paused && written < pause_->bytes && written + size > pause_->bytes) {
      got = static_cast<size_t>(pause_->bytes - written);
    }
    pending_.append(static_cast<const char*>(block), got);
    if (pending_.size() >= kWriteBlock && !flush()) return ZIP_WRITE_ERROR;
    written += size;
  }
}

int ListZipFileEntries(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<ZipReader> reader = ZipReader::Create();
  if (!reader) return ZIP_MEM_ERROR;
  if (const int result = reader->OpenFile(path)) return result;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader->archive_.get(), &entry);
    if (next == ARCHIVE_EOF) return ZIP_OK;
    if (next < ARCHIVE_WARN) return ZIP_FORMAT_ERROR;
    std::string relative;
    if (!RelativeName(EntryName(entry), relative)) return ZIP_FORMAT_ERROR;
    if (archive_entry_filetype(entry) != AE_IFDIR) names.push_back(relative);
  }
}
