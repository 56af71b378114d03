// The zip reader: libarchive decodes, the zip's own directory names the entries, platform/
// writes below the destination without following links; names are cleaned and anything that
// could leave the destination is refused.
#include "runtime/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <span>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/wide_string.h"
#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/last_error.h"
#include "platform/text.h"

// The bytes libarchive reads: the file from the archive's first byte on, seekable.
struct ArchiveSource {
  platform::InputFile file;
  std::uint64_t start = 0;     // the archive's first byte in the file
  std::uint64_t size = 0;      // bytes from there to the end of the file
  std::uint64_t position = 0;  // from `start`
  std::vector<std::byte> block;
};

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kWriteBlock = 256 * 1024;
constexpr int kWalkEnd = 1;  // NextEntry: no entry left

la_ssize_t ReadSource(archive* reader, void* data, const void** buffer) {
  auto& source = *static_cast<ArchiveSource*>(data);
  const std::uint64_t left = source.size - std::min(source.position, source.size);
  const std::span<std::byte> into(source.block.data(),
                                  static_cast<size_t>(std::min<std::uint64_t>(kBlock, left)));
  size_t got = 0;
  if (const int error = source.file.ReadAt(source.start + source.position, into, got)) {
    archive_set_error(reader, -1, "Read error %d", error);  // -1: libarchive's "other" error
    return ARCHIVE_FATAL;
  }
  source.position += got;
  *buffer = source.block.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekSource(archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<ArchiveSource*>(data);
  const std::uint64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? source.position
                                                  : source.size;
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<la_int64_t>::max());
  if (offset < 0 ? static_cast<std::uint64_t>(-(offset + 1)) + 1 > base
                 : static_cast<std::uint64_t>(offset) > kMost - base) {
    return ARCHIVE_FATAL;
  }
  source.position = offset < 0 ? base - (static_cast<std::uint64_t>(-(offset + 1)) + 1)
                               : base + static_cast<std::uint64_t>(offset);
  return static_cast<la_int64_t>(source.position);
}

la_int64_t SkipSource(archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<ArchiveSource*>(data);
  if (request <= 0) return 0;
  const std::uint64_t left = source.size - std::min(source.position, source.size);
  const std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  source.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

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

ZipListedEntry::Kind KindOf(archive_entry* entry) {
  if (!IsWritableKind(entry)) return ZipListedEntry::Kind::Other;
  return archive_entry_filetype(entry) == AE_IFDIR ? ZipListedEntry::Kind::Folder
                                                   : ZipListedEntry::Kind::File;
}

// Whether libarchive's name for an entry (from its local header) is the directory's: "\" and
// "/" alike, a folder's final "/" aside, as libarchive may change either.
bool SameName(const char* local, std::string_view listed) {
  if (local == nullptr) return false;
  std::string_view read(local);
  while (read.ends_with('/')) read.remove_suffix(1);
  while (listed.ends_with('/') || listed.ends_with('\\')) listed.remove_suffix(1);
  return std::equal(read.begin(), read.end(), listed.begin(), listed.end(), [](char a, char b) {
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
  });
}

std::string ErrorText(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "no reason given";
}

}  // namespace

ZipReader::~ZipReader() = default;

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
  directory_.reset();
  order_.clear();
  source_.reset();
  zone_.reset();
}

int ZipReader::OpenFile(const std::string& path) {
  Close();
  cause_.clear();
  source_.reset(new (std::nothrow) ArchiveSource());
  if (!source_) return ZIP_MEM_ERROR;
  std::uint64_t size = 0;
  // Opened here for the platform's error code: missing, unreadable or a folder.
  int error = source_->file.Open(platform::DecodeUtf8(path));
  if (error == 0) error = source_->file.Size(size);
  if (error != 0) {
    Close();
    platform::SetLastError(error);
    return ZIP_OPEN_ERROR;
  }
  ZipDirectory directory;
  if (ReadZipDirectory(source_->file, size, directory)) {
    // libarchive then sees the archive alone, as its zip64 records need when a script precedes.
    source_->start = directory.archiveStart;
    directory_ = std::move(directory);
  }
  source_->size = size - source_->start;
  source_->block.resize(kBlock);
  zone_.emplace();
  archive_.reset(archive_read_new());
  if (!archive_) return ZIP_MEM_ERROR;
  archive* reader = archive_.get();
  archive_read_support_format_zip(reader);
  archive_read_set_read_callback(reader, ReadSource);
  archive_read_set_seek_callback(reader, SeekSource);
  archive_read_set_skip_callback(reader, SkipSource);
  archive_read_set_callback_data(reader, source_.get());
  if (archive_read_open1(reader) != ARCHIVE_OK) {
    cause_ = "The file is not a zip: " + ErrorText(reader);
    Close();
    return ZIP_FORMAT_ERROR;
  }
  return ZIP_OK;
}

int ZipReader::Refuse(int code, std::string cause) {
  cause_ = std::move(cause);
  return code;
}

int ZipReader::StartWalk() {
  cause_.clear();
  written_.clear();
  walked_ = 0;
  order_.clear();
  if (!directory_) return ZIP_OK;
  // libarchive goes by local header, so the entries are matched in that order.
  const std::vector<ZipDirectoryEntry>& entries = directory_->entries;
  order_.resize(entries.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::stable_sort(order_.begin(), order_.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].localOffset < entries[b].localOffset;
  });
  // Entries sharing one header would be read as one: the others would silently be missing.
  for (size_t i = 1; i < order_.size(); ++i) {
    const ZipDirectoryEntry& first = entries[order_[i - 1]];
    const ZipDirectoryEntry& second = entries[order_[i]];
    if (first.localOffset == second.localOffset) {
      return Refuse(ZIP_FORMAT_ERROR, "Zip entries " + directory_->Name(first) + " and " +
                                          directory_->Name(second) + " share one local header");
    }
  }
  return ZIP_OK;
}

int ZipReader::NextEntry(archive_entry*& entry, std::string& name,
                         const ZipDirectoryEntry*& listed) {
  listed = nullptr;
  const int next = archive_read_next_header(archive_.get(), &entry);
  if (next == ARCHIVE_EOF) {
    if (walked_ < order_.size()) {
      return Refuse(ZIP_FORMAT_ERROR, "The zip's directory lists " + std::to_string(order_.size()) +
                                          " entries, of which " + std::to_string(walked_) +
                                          " could be read");
    }
    return kWalkEnd;
  }
  if (next < ARCHIVE_WARN) {
    return Refuse(ZIP_FORMAT_ERROR, "The zip cannot be read further: " + ErrorText(archive_.get()));
  }
  if (!directory_) {
    name = EntryName(entry);
    return ZIP_OK;
  }
  if (walked_ == order_.size()) {
    return Refuse(ZIP_FORMAT_ERROR, "The zip holds more entries than its directory lists");
  }
  listed = &directory_->entries[order_[walked_++]];
  name = directory_->Name(*listed);
  const char* local = archive_entry_pathname(entry);
  // Never a file under a name the directory does not list.
  if (!SameName(local, directory_->RawName(*listed))) {
    return Refuse(ZIP_FORMAT_ERROR,
                  "Zip entry " + name + " refused: its local header names " +
                      (local != nullptr ? DecodeZipName(local, true, false) : "another entry"));
  }
  return ZIP_OK;
}

int ZipReader::SaveAll(const std::string& destination) {
  if (!archive_) return ZIP_OPEN_ERROR;
  if (const int result = StartWalk()) return result;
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
    std::string name;
    const ZipDirectoryEntry* listed = nullptr;
    const int next = NextEntry(entry, name, listed);
    if (next == kWalkEnd) return entries == 0 ? ZIP_END_OF_LIST : ZIP_OK;
    if (next != ZIP_OK) return next;
    ++entries;
    if (const int result = SaveEntry(tree, destination, entry, name, listed)) return result;
  }
}

int ZipReader::SaveEntry(const platform::FolderTree& tree, const std::string& destination,
                         archive_entry* entry, const std::string& name,
                         const ZipDirectoryEntry* listed) {
  ZipEntryInfo info{name};
  std::string relative;
  const bool contained = RelativeName(info.name, relative);
  std::string target = destination;
  if (!target.empty() && !target.ends_with('/') && !relative.empty()) target += '/';
  target += contained ? relative : info.name;
  if (announce_ != nullptr) announce_(this, announceData_, info, target);
  if (!contained || !IsWritableKind(entry)) {
    Log(1, L"Refused zip entry: %s\n", EscapeControls(platform::DecodeUtf8(info.name)));
    return Refuse(ZIP_FORMAT_ERROR,
                  "Zip entry " + info.name +
                      (contained ? " refused: only files and folders are extracted"
                                 : " refused: its name leaves the destination folder"));
  }

  const std::wstring wideRelative = platform::DecodeUtf8(relative);
  if (archive_entry_filetype(entry) == AE_IFDIR) {
    return platform::MakeFoldersBelow(tree, wideRelative) == 0 ? ZIP_OK : ZIP_WRITE_ERROR;
  }
  if (relative.empty()) {
    return Refuse(ZIP_FORMAT_ERROR, "Zip entry " + info.name + " refused: it names no file");
  }
  // A file this call wrote is replaced: of entries naming one path the last wins, so a
  // manifest made by any common tool matches, and a repair writes the same copy again.
  if (!written_.contains(relative) && overwrite_ != nullptr &&
      platform::KindBelow(tree, wideRelative) != platform::EntryKind::None &&
      overwrite_(this, overwriteData_, info, target) == ZIP_EXIST_ERROR) {
    return ZIP_OK;
  }
  if (archive_entry_is_encrypted(entry)) {
    return Refuse(ZIP_PASSWORD_ERROR,
                  "Zip entry " + info.name + " is encrypted; encrypted entries are not extracted");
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
  if (listed != nullptr && listed->size == 0) {
    // Nothing to decode, and some decoders fail on an empty stream (LZMA with its end marker).
    if (listed->crc != 0) {
      char crc[16];
      std::snprintf(crc, sizeof crc, "0x%08x", static_cast<unsigned>(listed->crc));
      return Refuse(ZIP_CRC_ERROR, "Zip entry " + info.name + " not extracted: its CRC " + crc +
                                       " is not that of an empty file");
    }
  } else if (const int result = WriteData(file, entry, info.name)) {
    // A partial file never reaches its name: the next deployment would keep it as if complete.
    return result;
  }
  if (pause_ && pause_->atEnd && pause_->entry == info.name) pause_->Stop();
  const bool executable = (archive_entry_perm(entry) & 0111) != 0;
  if (file.Finish(executable, archive_entry_mtime(entry)) != 0) return ZIP_WRITE_ERROR;
  written_.insert(relative);
  return ZIP_OK;
}

int ZipReader::WriteData(platform::FileWriter& file, archive_entry* entry,
                         const std::string& name) {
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
  const auto fail = [&](int code, const std::string& why) {
    return Refuse(code, "Zip entry " + name + " not extracted: " + why);
  };
  const bool paused = pause_ && !pause_->atEnd && pause_->entry == name;
  for (;;) {
    if (paused && written >= pause_->bytes && flush()) pause_->Stop();
    const void* block = nullptr;
    size_t got = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive_.get(), &block, &got, &offset);
    if (result == ARCHIVE_EOF) return flush() ? ZIP_OK : ZIP_WRITE_ERROR;
    if (result != ARCHIVE_OK) {
      const std::string text = ErrorText(archive_.get());
      if (text.starts_with("ZIP bad CRC")) return fail(ZIP_CRC_ERROR, text);
      if (text.starts_with("Unsupported ZIP compression method")) {
        return fail(ZIP_SUPPORT_ERROR, text);
      }
      return fail(ZIP_DATA_ERROR, text);
    }
    // Zip entries are never sparse: every block follows the previous one.
    if (offset != written) return fail(ZIP_DATA_ERROR, "its data is out of order");
    const la_int64_t size = static_cast<la_int64_t>(got);
    if (sized && written + size > declared) {
      return fail(ZIP_DATA_ERROR, "its data is longer than its declared size");
    }
    // A test's stop lands exactly on its byte.
    if (paused && written < pause_->bytes && written + size > pause_->bytes) {
      got = static_cast<size_t>(pause_->bytes - written);
    }
    pending_.append(static_cast<const char*>(block), got);
    if (pending_.size() >= kWriteBlock && !flush()) return ZIP_WRITE_ERROR;
    written += size;
  }
}

int ZipReader::ListEntries(std::uint64_t measureLimit, const ZipEntryVisitor& visit) {
  if (!archive_) return ZIP_OPEN_ERROR;
  if (const int result = StartWalk()) return result;
  for (;;) {
    archive_entry* entry = nullptr;
    const ZipDirectoryEntry* listed = nullptr;
    ZipListedEntry item;
    const int next = NextEntry(entry, item.name, listed);
    if (next == kWalkEnd) return ZIP_OK;
    if (next != ZIP_OK) return next;
    item.kind = KindOf(entry);
    if (item.kind == ZipListedEntry::Kind::File && archive_entry_size_is_set(entry) != 0) {
      item.size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    } else if (item.kind == ZipListedEntry::Kind::File) {
      // Without a directory an entry followed by a data descriptor declares no size: only its
      // data tells, which passing it decodes anyway.
      const void* block = nullptr;
      size_t got = 0;
      la_int64_t offset = 0;
      while (item.size <= measureLimit && measureLimit > 0 &&
             archive_read_data_block(archive_.get(), &block, &got, &offset) == ARCHIVE_OK) {
        item.size += got;
      }
    }
    if (!visit(item)) return ZIP_OK;
  }
}

int ListZipFileEntries(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<ZipReader> reader = ZipReader::Create();
  if (!reader) return ZIP_MEM_ERROR;
  if (const int result = reader->OpenFile(path)) return result;
  bool contained = true;
  const int result = reader->ListEntries(0, [&](const ZipListedEntry& entry) {
    std::string relative;
    contained = RelativeName(entry.name, relative);
    if (contained && entry.kind != ZipListedEntry::Kind::Folder) names.push_back(relative);
    return contained;
  });
  if (result != ZIP_OK) return result;
  return contained ? ZIP_OK : ZIP_FORMAT_ERROR;
}
