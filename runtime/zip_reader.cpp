// The zip reader: the zip's own directory names the entries and where each lies, libarchive
// decodes one entry at a time from there, platform/ writes below the destination without
// following links; names are cleaned and anything that could leave the destination is refused.
#include "runtime/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <span>

#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "foundation/wide_string.h"
#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "runtime/zip_decoder_memory.h"
#include "runtime/zip_fields.h"
#include "runtime/zip_names.h"

// The bytes libarchive reads: one stretch of the file, an entry's or the whole zip's. Past the
// file's end it reads zeros: libarchive looks 24 bytes ahead for a data descriptor, which is 16
// bytes long at the end of a zip cut off before its directory.
struct ArchiveSource {
  platform::InputFile file;
  std::uint64_t fileSize = 0;
  std::uint64_t start = 0;     // the stretch's first byte in the file
  std::uint64_t size = 0;      // bytes from there on that libarchive may read
  std::uint64_t position = 0;  // from `start`
  std::vector<std::byte> block;
  // The fixed part of a local header as libarchive is to read it, in place of the file's.
  bool told = false;
  std::uint64_t toldAt = 0;
  std::array<unsigned char, 30> toldHeader{};
  // The last stretch read for a small read: the local header, name, extra field and data of one
  // small entry after another mostly come from one read of the file.
  std::vector<std::byte> window;
  std::uint64_t windowAt = 0;
  bool windowRead = false;

  // As InputFile::ReadAt (fewer bytes only at the file's end), through the window.
  int ReadAt(std::uint64_t at, std::span<std::byte> into, std::size_t& got);
};

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kWriteBlock = 256 * 1024;
constexpr int kWalkEnd = 1;                                // NextEntry: no entry left
constexpr std::uint64_t kLocalSize = kZipLocalHeaderSize;  // a local header's fixed part
constexpr std::uint64_t kDescriptorMost = 24;  // a zip64 data descriptor with its signature
// Zeros read past the end of a zip without a directory: what a 16-byte descriptor at its very end
// leaves short of libarchive's look-ahead.
constexpr std::uint64_t kRoadPadding = kDescriptorMost - 16;

}  // namespace

int ArchiveSource::ReadAt(std::uint64_t at, std::span<std::byte> into, std::size_t& got) {
  got = 0;
  if (into.empty()) return 0;  // a local header without name or extra field
  if (into.size() >= kBlock) return file.ReadAt(at, into, got);
  const std::uint64_t windowEnd = windowAt + window.size();
  const bool held = windowRead && at >= windowAt &&
                    (into.size() <= windowEnd - std::min(at, windowEnd) ||
                     (window.size() < kBlock && at <= windowEnd));  // the window holds the end
  if (!held) {
    window.resize(kBlock);
    std::size_t filled = 0;
    if (const int error = file.ReadAt(at, window, filled)) {
      window.clear();
      windowRead = false;
      return error;
    }
    window.resize(filled);
    windowAt = at;
    windowRead = true;
  }
  got =
      static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), windowAt + window.size() - at));
  std::memcpy(into.data(), window.data() + (at - windowAt), got);
  return 0;
}

namespace {

la_ssize_t ReadSource(archive* reader, void* data, const void** buffer) {
  auto& source = *static_cast<ArchiveSource*>(data);
  const std::uint64_t left = source.size - std::min(source.position, source.size);
  const std::span<std::byte> into(source.block.data(),
                                  static_cast<size_t>(std::min<std::uint64_t>(kBlock, left)));
  const std::uint64_t at = source.start + source.position;
  const std::uint64_t inFile = at < source.fileSize ? source.fileSize - at : 0;
  size_t got = 0;
  if (const int error =
          source.ReadAt(at, into.first(std::min<std::uint64_t>(inFile, into.size())), got)) {
    archive_set_error(reader, -1, "Read error %d", error);  // -1: libarchive's "other" error
    return ARCHIVE_FATAL;
  }
  if (got == inFile && got < into.size()) {
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), std::byte{0});
    got = into.size();
  }
  if (source.told && at < source.toldAt + source.toldHeader.size() && source.toldAt < at + got) {
    for (std::uint64_t byte = std::max(at, source.toldAt);
         byte < std::min(at + got, source.toldAt + source.toldHeader.size()); ++byte) {
      into[static_cast<size_t>(byte - at)] =
          static_cast<std::byte>(source.toldHeader[static_cast<size_t>(byte - source.toldAt)]);
    }
  }
  source.position += got;
  *buffer = source.block.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SkipSource(archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<ArchiveSource*>(data);
  if (request <= 0) return 0;
  const std::uint64_t left = source.size - std::min(source.position, source.size);
  const std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  source.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

// The entry's name as UTF-8: libarchive's conversion, else the raw bytes with malformed ones
// replaced.
std::string EntryName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  const char* raw = archive_entry_pathname(entry);
  return raw == nullptr ? std::string() : platform::EncodeUtf8(platform::DecodeUtf8(raw));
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

// libarchive's text for the last failure, without a line end of its own; where it gives none,
// where reading stopped (`at`, a file offset).
std::string ErrorText(archive* reader, std::uint64_t at) {
  const char* text = archive_error_string(reader);
  std::string_view said = text != nullptr ? text : "";
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) {
    said.remove_suffix(1);
  }
  if (said.empty()) return "no reason given, reading stopped at byte " + std::to_string(at);
  return std::string(said);
}

ZipListedEntry::Kind KindOf(ZipDirectory::Kind kind) {
  switch (kind) {
    case ZipDirectory::Kind::File:
      return ZipListedEntry::Kind::File;
    case ZipDirectory::Kind::Folder:
      return ZipListedEntry::Kind::Folder;
    default:
      return ZipListedEntry::Kind::Other;
  }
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
  // Opened here for the platform's error code: missing, unreadable or a folder.
  int error = source_->file.Open(platform::DecodeUtf8(path));
  if (error == 0) error = source_->file.Size(fileSize_);
  source_->fileSize = fileSize_;
  if (error != 0) {
    Close();
    platform::SetLastError(error);
    return ZIP_OPEN_ERROR;
  }
  ZipDirectory directory;
  std::string why;
  const ZipDirectoryRead read = ReadZipDirectory(source_->file, fileSize_, directory, why);
  if (read == ZipDirectoryRead::Refused) {
    Close();
    return Refuse(ZIP_FORMAT_ERROR, "The zip's directory cannot be read: " + why);
  }
  source_->block.resize(kBlock);
  zone_.emplace();
  if (read == ZipDirectoryRead::Read) {
    if (directory.declaredCount != directory.entries.size()) {
      Log(1, L"The zip's end record announces %llu entries; its directory lists %llu\n",
          static_cast<unsigned long long>(directory.declaredCount),
          static_cast<unsigned long long>(directory.entries.size()));
    }
    if (directory.commentMissing != 0) {
      Log(1, L"The zip's comment is cut short: %llu bytes of it lie past the file's end\n",
          static_cast<unsigned long long>(directory.commentMissing));
    }
    directory_ = std::move(directory);
    return ZIP_OK;
  }
  if (const int result = OpenArchive(0, fileSize_ + kRoadPadding)) {
    cause_ = "The file is not a zip: " + cause_;
    Close();
    return result;
  }
  FollowWalkedDirectory();
  return ZIP_OK;
}

void ZipReader::FollowWalkedDirectory() {
  // Where the walk over the local headers ends, a whole directory may follow whose end record
  // lies too far before the file's end to be found from there: then it decides, as in any zip.
  // A zip cut before its end record, the common case here, is not walked for it.
  if (!HoldsEndRecordSignature(source_->file, fileSize_)) return;
  const int walked = ListEntries(true, [](const ZipListedEntry&) { return true; });
  cause_.clear();
  if (walked != ZIP_OK) return;
  const auto ended = static_cast<std::uint64_t>(archive_filter_bytes(archive_.get(), 0));
  ZipDirectory directory;
  if (!ReadZipDirectoryFrom(source_->file, fileSize_, ended, directory)) return;
  Log(1,
      L"The zip's end record lies more than 64 KiB before its end; the directory its local "
      L"headers lead to is read\n");
  archive_.reset();
  directory_ = std::move(directory);
}

int ZipReader::OpenArchive(std::uint64_t begin, std::uint64_t size,
                           const std::array<unsigned char, 30>* told) {
  archive_.reset(archive_read_new());
  if (!archive_) return ZIP_MEM_ERROR;
  source_->start = begin;
  source_->size = size;
  source_->position = 0;
  source_->told = told != nullptr;
  if (told != nullptr) {
    source_->toldAt = begin;
    source_->toldHeader = *told;
  }
  archive* reader = archive_.get();
  archive_read_support_format_zip_streamable(reader);
  archive_read_set_read_callback(reader, ReadSource);
  archive_read_set_skip_callback(reader, SkipSource);
  archive_read_set_callback_data(reader, source_.get());
  if (archive_read_open1(reader) != ARCHIVE_OK) {
    return Refuse(ZIP_FORMAT_ERROR, ErrorText(reader, begin));
  }
  return ZIP_OK;
}

int ZipReader::Refuse(int code, std::string cause) {
  cause_ = std::move(cause);
  return code;
}

int ZipReader::WriteFailed(const std::string& name, int error) {
  platform::SetLastError(error);
  return Refuse(ZIP_WRITE_ERROR,
                "Zip entry " + name + " not written: " + WideToUtf8(ErrorCodeText(error)));
}

int ZipReader::StartWalk() {
  cause_.clear();
  written_.clear();
  walked_ = 0;
  decoded_ = 0;
  order_.clear();
  if (!directory_) {
    // Each walk reads the local headers from the start again.
    if (const int result = OpenArchive(0, fileSize_ + kRoadPadding)) {
      cause_ = "The file is not a zip: " + cause_;
      return result;
    }
    return ZIP_OK;
  }
  // Each entry's data must end before the next local header: sorted by where they lie.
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

int ZipReader::NextEntry(Walked& walked) {
  walked = Walked();
  if (directory_) {
    if (walked_ == directory_->entries.size()) return kWalkEnd;
    walked.listed = &directory_->entries[walked_++];
    walked.name = directory_->Name(*walked.listed);
    walked.kind = KindOf(directory_->KindOf(*walked.listed));
    walked.encrypted = (walked.listed->flags & kZipFlagEncrypted) != 0;
    walked.sized = true;
    walked.size = walked.listed->size;
    return ZIP_OK;
  }
  const auto before = static_cast<std::uint64_t>(archive_filter_bytes(archive_.get(), 0));
  const int next = archive_read_next_header(archive_.get(), &walked.header);
  if (next == ARCHIVE_EOF) return kWalkEnd;
  const auto consumed = static_cast<std::uint64_t>(archive_filter_bytes(archive_.get(), 0));
  if (next < ARCHIVE_WARN) {
    // Cut off before its directory: the bytes after the last whole entry cannot hold another.
    if (walked_ > 0 && fileSize_ - std::min(consumed, fileSize_) < kLocalSize) return kWalkEnd;
    return Refuse(ZIP_FORMAT_ERROR,
                  "The zip cannot be read further: " + ErrorText(archive_.get(), consumed));
  }
  ++walked_;
  walked.name = EntryName(walked.header);
  walked.kind = KindOf(walked.header);
  walked.encrypted = archive_entry_is_encrypted(walked.header) != 0;
  walked.sized = archive_entry_size_is_set(walked.header) != 0;
  walked.size =
      static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(walked.header), 0));
  walked.dataAt = consumed;
  LocateRoadHeader(walked, before);
  return ZIP_OK;
}

void ZipReader::LocateRoadHeader(Walked& walked, std::uint64_t before) {
  // libarchive read the header from the first local signature after the previous entry; its
  // name and extra field end where the data begins.
  const std::uint64_t end = walked.dataAt;
  const std::uint64_t from = std::max(before, end - std::min(end, kLocalSize + 2 * 0xFFFF));
  if (from >= end || end > fileSize_) return;
  std::vector<unsigned char> window(static_cast<size_t>(end - from));
  std::size_t got = 0;
  if (source_->ReadAt(from, std::as_writable_bytes(std::span(window)), got) != 0 ||
      got != window.size()) {
    return;
  }
  for (size_t at = 0; at + kLocalSize <= window.size(); ++at) {
    ZipLocalHeader header;
    if (ReadZipLocalHeader(window.data() + at, header) && at + header.Length() == window.size()) {
      walked.method = header.method;
      return;
    }
  }
}

std::uint64_t ZipReader::RoadLeft() const {
  return fileSize_ > UINT64_MAX / kRoadRatio ? UINT64_MAX : fileSize_ * kRoadRatio - decoded_;
}

int ZipReader::CheckDictionary(const Walked& walked) {
  if (walked.encrypted || (walked.method != kMethodLzma && walked.method != kMethodXz)) {
    return ZIP_OK;
  }
  std::array<unsigned char, kDecoderHeadBytes> head;
  const std::uint64_t inFile = fileSize_ - std::min(walked.dataAt, fileSize_);
  std::size_t got = 0;
  if (source_->ReadAt(walked.dataAt,
                      std::as_writable_bytes(std::span(head))
                          .first(static_cast<size_t>(std::min<std::uint64_t>(inFile, head.size()))),
                      got) != 0) {
    return ZIP_OK;  // the decoder meets the same failure and says so
  }
  const std::optional<std::uint64_t> dictionary =
      DecoderDictionary(walked.method, std::span(head).first(got));
  // A dictionary beyond the entry's size is never filled: the declared size bounds what it
  // needs, and without a directory so does what the zip may still decode to.
  std::uint64_t needs = walked.sized ? walked.size : UINT64_MAX;
  if (walked.listed == nullptr) needs = std::min(needs, RoadLeft());
  if (!dictionary || *dictionary <= kDecoderMemoryMost || *dictionary <= needs) return ZIP_OK;
  const std::string declared =
      !walked.sized ? "the " + std::to_string(needs) +
                          " bytes the zip, read without a directory, may still decode to"
                    : "the " + std::to_string(needs) + " bytes its " +
                          (walked.listed != nullptr ? "directory" : "local header") + " declares";
  return Refuse(ZIP_FORMAT_ERROR, "Zip entry " + walked.name + " not extracted: its " +
                                      (walked.method == kMethodLzma ? "LZMA" : "XZ") +
                                      " dictionary of " + std::to_string(*dictionary) +
                                      " bytes is more than both the " +
                                      std::to_string(kDecoderMemoryMost) +
                                      " bytes a decoder may allocate and " + declared);
}

int ZipReader::ReadLocalHeader(Walked& walked) {
  const ZipDirectoryEntry& listed = *walked.listed;
  const std::vector<ZipDirectoryEntry>& entries = directory_->entries;
  const std::uint64_t start = directory_->archiveStart;
  const auto refuse = [&](const std::string& why) {
    return Refuse(ZIP_FORMAT_ERROR, "Zip entry " + walked.name + " refused: " + why);
  };
  // What follows it: the next local header, else the directory.
  std::uint64_t limit = directory_->offset;
  const auto next = std::upper_bound(
      order_.begin(), order_.end(), listed.localOffset,
      [&entries](std::uint64_t at, std::size_t i) { return at < entries[i].localOffset; });
  if (next != order_.end()) limit = std::min(limit, entries[*next].localOffset);
  const std::string where = "byte " + std::to_string(start + listed.localOffset);
  std::array<unsigned char, kLocalSize> fixed;
  std::size_t got = 0;
  ZipLocalHeader header;
  if (listed.localOffset > limit || limit - listed.localOffset < kLocalSize ||
      source_->ReadAt(start + listed.localOffset, std::as_writable_bytes(std::span(fixed)), got) !=
          0 ||
      got != fixed.size() || !ReadZipLocalHeader(fixed.data(), header)) {
    return refuse("no local header lies at " + where + ", where its directory places it");
  }
  const std::size_t nameLength = header.nameLength;
  const std::size_t extraLength = header.extraLength;
  std::vector<unsigned char> variable(nameLength + extraLength);
  if (source_->ReadAt(start + listed.localOffset + kLocalSize,
                      std::as_writable_bytes(std::span(variable)), got) != 0 ||
      got != variable.size()) {
    return refuse("its local header at " + where + " is cut short");
  }
  const std::string_view raw(reinterpret_cast<const char*>(variable.data()), nameLength);
  std::string local;
  if (!UnicodePathName(std::span(variable).subspan(nameLength), raw, local)) {
    local = DecodeZipName(raw, (header.flags & kZipFlagUtf8) != 0);
  }
  // Never a file under a name the directory does not list.
  if (!SameZipName(local, walked.name)) return refuse("its local header names " + local);
  if (header.method != listed.method) {
    return refuse("its local header names compression method " + std::to_string(header.method) +
                  ", its directory " + std::to_string(listed.method));
  }
  if (const std::string overrun = ExtraFieldOverrun(std::span(variable).subspan(nameLength));
      !overrun.empty()) {
    return refuse("its local header has " + overrun);
  }
  // Encrypted by either account: refused as encrypted, never handed to the decoder.
  if ((header.flags & kZipFlagEncrypted) != 0) walked.encrypted = true;
  const std::uint64_t dataAt = listed.localOffset + header.Length();
  walked.method = header.method;
  walked.dataAt = start + dataAt;
  if (dataAt > limit || listed.packedSize > limit - dataAt) {
    return refuse("its data, " + std::to_string(listed.packedSize) + " bytes from byte " +
                  std::to_string(start + dataAt) + ", runs into " +
                  (limit == directory_->offset ? "the directory" : "the next entry") + " at byte " +
                  std::to_string(start + limit));
  }
  // The directory's CRC and sizes are the entry's: libarchive reads its header with them and
  // without a data descriptor, so the data ends where the directory says (a descriptor, with
  // or without its signature, may follow) and its CRC is checked against the directory's.
  // Sizes of 4 GiB and more stay in the local header's zip64 field; the size is checked after.
  std::array<unsigned char, kLocalSize> told = fixed;
  if (listed.size < 0xFFFFFFFF && listed.packedSize < 0xFFFFFFFF) {
    ZipLocalHeader asListed = header;
    asListed.flags &= static_cast<std::uint16_t>(~kZipFlagDescriptor);
    asListed.crc = listed.crc;
    asListed.packedSize = static_cast<std::uint32_t>(listed.packedSize);
    asListed.size = static_cast<std::uint32_t>(listed.size);
    WriteZipLocalHeader(asListed, told.data());
  }
  // libarchive sees this entry alone: its header, its data and a data descriptor at most.
  int result =
      OpenArchive(start + listed.localOffset,
                  dataAt + listed.packedSize + kDescriptorMost - listed.localOffset, &told);
  if (result == ZIP_OK && archive_read_next_header(archive_.get(), &walked.header) < ARCHIVE_WARN) {
    result = Refuse(ZIP_FORMAT_ERROR, ErrorText(archive_.get(), start + listed.localOffset));
  }
  if (result == ZIP_FORMAT_ERROR) {
    cause_ = "Zip entry " + walked.name + " refused: its local header at " + where +
             " cannot be read: " + cause_;
  }
  return result;
}

int ZipReader::SaveAll(const std::string& destination) {
  if (!source_) return ZIP_OPEN_ERROR;
  if (const int result = StartWalk()) return result;
  platform::FolderTree tree;
  madeFolder_.clear();
  if (const int error = platform::OpenFolderTree(platform::DecodeUtf8(destination), tree)) {
    platform::SetLastError(error);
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
    Walked walked;
    const int next = NextEntry(walked);
    if (next == kWalkEnd) return entries == 0 ? ZIP_END_OF_LIST : ZIP_OK;
    if (next != ZIP_OK) return next;
    ++entries;
    if (const int result = SaveEntry(tree, destination, walked)) return result;
  }
}

int ZipReader::SaveEntry(const platform::FolderTree& tree, const std::string& destination,
                         Walked& walked) {
  ZipEntryInfo info{walked.name};
  std::string relative;
  const bool contained = ContainedZipPath(info.name, relative);
  std::string target = destination;
  if (!target.empty() && !target.ends_with('/') && !relative.empty()) target += '/';
  target += contained ? relative : info.name;
  if (announce_ != nullptr) announce_(this, announceData_, info, target);
  std::string fault = contained ? ZipPathFault(destination, relative) : std::string();
  // Ill-formed bytes would be read as U+FFFD: two raw names could become one path.
  if (walked.listed != nullptr && walked.listed->utf8 &&
      !WellFormedUtf8(directory_->RawName(*walked.listed))) {
    fault = "its name is marked as UTF-8 but is not well-formed UTF-8";
  }
  if (!contained || walked.kind == ZipListedEntry::Kind::Other || !fault.empty()) {
    Log(1, L"Refused zip entry: %s\n", EscapeControls(platform::DecodeUtf8(info.name)));
    return Refuse(ZIP_FORMAT_ERROR,
                  "Zip entry " + info.name + " refused: " +
                      (!contained       ? "its name leaves the destination folder"
                       : !fault.empty() ? fault
                                        : "only files and folders are extracted"));
  }

  const std::wstring wideRelative = platform::DecodeUtf8(relative);
  if (walked.kind == ZipListedEntry::Kind::Folder) {
    const int error = platform::MakeFoldersBelow(tree, wideRelative);
    return error == 0 ? ZIP_OK : WriteFailed(info.name, error);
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
  if (walked.encrypted) {
    return Refuse(ZIP_PASSWORD_ERROR,
                  "Zip entry " + info.name + " is encrypted; encrypted entries are not extracted");
  }
  if (walked.listed != nullptr) {
    if (const int result = ReadLocalHeader(walked)) return result;
    if (walked.encrypted) {
      return Refuse(ZIP_PASSWORD_ERROR, "Zip entry " + info.name +
                                            " is encrypted; encrypted entries are not extracted");
    }
  }
  const bool decoded = walked.listed == nullptr || walked.listed->size != 0;
  if (decoded) {
    if (const int result = CheckDictionary(walked)) return result;
  }
  const size_t slash = relative.rfind('/');
  // Files of one folder come together: its folders are made once. CreateFileBelow walks the
  // path again without following links, so a folder swapped for a link meanwhile still fails.
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  if (!folder.empty() && folder != madeFolder_) {
    if (const int error = platform::MakeFoldersBelow(tree, platform::DecodeUtf8(folder))) {
      return WriteFailed(info.name, error);
    }
    madeFolder_ = folder;
  }
  platform::FileWriter file;
  if (const int error = platform::CreateFileBelow(tree, wideRelative, file)) {
    return WriteFailed(info.name, error);
  }
  if (!decoded) {
    // Nothing to decode, and some decoders fail on an empty stream (LZMA with its end marker).
    if (walked.listed->crc != 0) {
      char crc[16];
      std::snprintf(crc, sizeof crc, "0x%08x", static_cast<unsigned>(walked.listed->crc));
      return Refuse(ZIP_CRC_ERROR, "Zip entry " + info.name + " not extracted: its CRC " + crc +
                                       " is not that of an empty file");
    }
  } else if (const int result = WriteData(file, walked)) {
    // A partial file never reaches its name: the next deployment would keep it as if complete.
    return result;
  }
  if (pause_ && pause_->atEnd && pause_->entry == info.name) pause_->Stop();
  const bool executable = walked.listed != nullptr
                              ? ZipDirectory::Executable(*walked.listed)
                              : (archive_entry_perm(walked.header) & 0111) != 0;
  if (const int error = file.Finish(executable, archive_entry_mtime(walked.header))) {
    return WriteFailed(info.name, error);
  }
  written_.insert(relative);
  return ZIP_OK;
}

int ZipReader::WriteData(platform::FileWriter& file, const Walked& walked) {
  const std::string& name = walked.name;
  // Without a directory the zip's own size bounds what all its entries may decode to.
  const std::uint64_t roadLeft = RoadLeft();
  std::uint64_t written = 0;
  // The decoder hands out small pieces: they are gathered into fewer, larger writes.
  pending_.clear();
  int writeError = 0;
  const auto flush = [&]() {
    if (!pending_.empty() && file.Write(pending_) < 0) writeError = platform::LastError();
    pending_.clear();
    return writeError == 0;
  };
  const auto fail = [&](int code, const std::string& why) {
    return Refuse(code, "Zip entry " + name + " not extracted: " + why);
  };
  const bool paused = pause_ && !pause_->atEnd && pause_->entry == name;
  for (;;) {
    if (paused && written >= static_cast<std::uint64_t>(pause_->bytes) && flush()) pause_->Stop();
    const void* block = nullptr;
    size_t got = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive_.get(), &block, &got, &offset);
    if (result == ARCHIVE_EOF) {
      if (!flush()) return WriteFailed(name, writeError);
      // Written under its name only whole: no fewer bytes than its directory declares.
      if (walked.listed != nullptr && written != walked.size) {
        return fail(ZIP_FORMAT_ERROR, "its data decodes to " + std::to_string(written) +
                                          " bytes, not the " + std::to_string(walked.size) +
                                          " its directory declares");
      }
      return ZIP_OK;
    }
    if (result != ARCHIVE_OK) {
      const std::string text = ErrorText(
          archive_.get(),
          source_->start + static_cast<std::uint64_t>(archive_filter_bytes(archive_.get(), 0)));
      if (text.starts_with("ZIP bad CRC")) return fail(ZIP_CRC_ERROR, text);
      if (walked.listed != nullptr && text.starts_with("ZIP uncompressed data is wrong size")) {
        // The warning comes with the entry's last block.
        const std::uint64_t decoded = written + (result == ARCHIVE_WARN ? got : 0);
        return fail(ZIP_FORMAT_ERROR, "its data decodes to " + std::to_string(decoded) +
                                          " bytes, not the " + std::to_string(walked.size) +
                                          " its directory declares");
      }
      if (text.starts_with("Unsupported ZIP compression method")) {
        return fail(ZIP_SUPPORT_ERROR, text);
      }
      return fail(ZIP_DATA_ERROR, text);
    }
    // Zip entries are never sparse: every block follows the previous one.
    if (offset < 0 || static_cast<std::uint64_t>(offset) != written) {
      return fail(ZIP_DATA_ERROR, "its data is out of order");
    }
    if (walked.sized && got > walked.size - written) {
      return fail(ZIP_FORMAT_ERROR,
                  "its data is longer than the " + std::to_string(walked.size) + " bytes its " +
                      (walked.listed != nullptr ? "directory" : "local header") + " declares");
    }
    if (walked.listed == nullptr && got > roadLeft - written) {
      return fail(ZIP_FORMAT_ERROR, "the zip, read without a directory, decodes to more than " +
                                        std::to_string(kRoadRatio) + " times its size");
    }
    // A test's stop lands exactly on its byte.
    const size_t keep =
        paused && written < static_cast<std::uint64_t>(pause_->bytes) &&
                written + got > static_cast<std::uint64_t>(pause_->bytes)
            ? static_cast<size_t>(static_cast<std::uint64_t>(pause_->bytes) - written)
            : got;
    pending_.append(static_cast<const char*>(block), keep);
    if (pending_.size() >= kWriteBlock && !flush()) return WriteFailed(name, writeError);
    written += got;
    if (walked.listed == nullptr) decoded_ += got;
  }
}

int ZipReader::ListEntries(bool measure, const ZipEntryVisitor& visit) {
  if (!source_) return ZIP_OPEN_ERROR;
  if (const int result = StartWalk()) return result;
  const std::uint64_t bound =
      fileSize_ > UINT64_MAX / kRoadRatio ? UINT64_MAX : fileSize_ * kRoadRatio;
  std::uint64_t total = 0;
  for (;;) {
    Walked walked;
    const int next = NextEntry(walked);
    if (next == kWalkEnd) return ZIP_OK;
    if (next != ZIP_OK) return next;
    ZipListedEntry item{walked.name, walked.kind, walked.size};
    if (walked.kind == ZipListedEntry::Kind::File && !walked.sized && measure) {
      // Without a directory an entry followed by a data descriptor declares no size: only its
      // data tells, which passing it decodes anyway.
      if (const int result = CheckDictionary(walked)) return result;
      const void* block = nullptr;
      size_t got = 0;
      la_int64_t offset = 0;
      while (total + item.size <= bound &&
             archive_read_data_block(archive_.get(), &block, &got, &offset) == ARCHIVE_OK) {
        item.size += got;
      }
    }
    if (item.kind == ZipListedEntry::Kind::File) {
      total = item.size > UINT64_MAX - total ? UINT64_MAX : total + item.size;
    }
    if (!directory_ && measure && total > bound) {
      return Refuse(ZIP_FORMAT_ERROR, "The zip, read without a directory, decodes to more than " +
                                          std::to_string(kRoadRatio) + " times its size");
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
  const int result = reader->ListEntries(false, [&](const ZipListedEntry& entry) {
    std::string relative;
    contained = ContainedZipPath(entry.name, relative);
    if (contained && entry.kind != ZipListedEntry::Kind::Folder) names.push_back(relative);
    return contained;
  });
  if (result != ZIP_OK) return result;
  return contained ? ZIP_OK : ZIP_FORMAT_ERROR;
}
