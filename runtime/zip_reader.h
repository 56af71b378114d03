// Our small zip reader over libarchive: open a package, announce each entry, and save every
// regular file and folder below one destination, refusing anything that could leave it. Zip
// format only, read in 64 KiB blocks; an entry's data is streamed, never held whole in memory.
// A zip with an end record is read by its own directory (runtime/zip_directory.h): only the
// entries it lists are written, each decoded by libarchive from the local header the directory
// names and no further than its declared size. Only a zip without any end record (cut off
// before it) is read by libarchive's walk over its local headers, bounded by kRoadRatio.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/folder_tree.h"
#include "runtime/archive_handles.h"
#include "runtime/extract_pause.h"
#include "runtime/zip_directory.h"

// Results: 0 success and the codes below.
enum ZipResult {
  ZIP_OK = 0,
  ZIP_MEM_ERROR = -4,       // the reader could not be created
  ZIP_DATA_ERROR = -3,      // an entry's data is damaged
  ZIP_END_OF_LIST = -100,   // the archive holds no entry
  ZIP_FORMAT_ERROR = -103,  // not a zip, a directory not read whole, or an entry refused
  ZIP_CRC_ERROR = -105,
  ZIP_EXIST_ERROR = -107,     // only as the overwrite callback's answer: keep the existing file
  ZIP_PASSWORD_ERROR = -108,  // an entry is encrypted
  ZIP_SUPPORT_ERROR = -109,   // an entry's compression method cannot be read
  ZIP_OPEN_ERROR = -111,      // the zip is missing, unreadable or a folder
  ZIP_WRITE_ERROR = -116,     // a folder or file could not be created or written
};

struct ZipEntryInfo {
  std::string name;  // the entry's name in the archive, UTF-8
};

// An entry as a listing sees it: its name (UTF-8), its kind, and for a file its size.
struct ZipListedEntry {
  enum class Kind { File, Folder, Other };  // Other: a link, device, FIFO or socket
  std::string name;
  Kind kind = Kind::File;
  std::uint64_t size = 0;
};
// Called for each listed entry; false ends the listing.
using ZipEntryVisitor = std::function<bool(const ZipListedEntry& entry)>;

class ZipReader;
struct ArchiveSource;

// libarchive turns the time of every entry it reads into a time_t with mktime, and with TZ unset
// the C library looks at /etc/localtime again at each call. Naming that same zone while a zip is
// open lets it be read once; a TZ that was unset is unset again after.
class LocalZoneNamed {
 public:
  LocalZoneNamed();
  ~LocalZoneNamed();
  LocalZoneNamed(const LocalZoneNamed&) = delete;
  LocalZoneNamed& operator=(const LocalZoneNamed&) = delete;

 private:
  bool named_;
};

// A zip read without a directory decodes to at most this many times its own size in all; no
// entry of it declares a size that binds (Deflate itself reaches 1,032).
inline constexpr std::uint64_t kRoadRatio = 2048;

// Called with the entry and the full UTF-8 path it would be written to.
using ZipEntryCallback = int (*)(ZipReader* reader, void* userData, const ZipEntryInfo& entry,
                                 const std::string& targetPath);

class ZipReader {
 public:
  // A new reader, or null when it cannot be made (ZIP_MEM_ERROR).
  static std::unique_ptr<ZipReader> Create();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Called for an entry whose target exists; ZIP_EXIST_ERROR keeps the existing file. Without
  // one, existing files and links are replaced by new files.
  void SetOverwriteCallback(ZipEntryCallback callback, void* userData);
  // Called before each entry is saved, refused ones too; its result is not acted on.
  void SetEntryCallback(ZipEntryCallback callback, void* userData);

  // Opens the zip at `path` (UTF-8) and reads its directory: 0, ZIP_OPEN_ERROR with the
  // platform's last error set, or ZIP_FORMAT_ERROR (not a zip, or an end record whose directory
  // is not whole and consistent, with FailureCause saying why).
  int OpenFile(const std::string& path);
  // Saves every entry below `destination` (UTF-8; created when missing) through a FolderTree:
  // 0, or the code of the first failure (files completed before it stay). An absolute entry, one
  // with a ".." part, a link, device, FIFO or socket, a path past the system's limits, a local
  // header other than the directory's entry, data overlapping the next entry or longer than
  // declared is refused (ZIP_FORMAT_ERROR); a file whose data fails is removed. Of entries that
  // name one path, the last wins: a file written earlier in the same call is replaced, whatever
  // the overwrite callback says. An entry of size 0 is written empty without decoding.
  int SaveAll(const std::string& destination);
  // Walks the entries as SaveAll would, headers only, and hands each to `visit`. A file's size
  // is its declared one; with `measure`, one that declares none (a zip without a directory) is
  // decoded to count it, and a sum past kRoadRatio times the zip's size is refused
  // (ZIP_FORMAT_ERROR). 0, or the first failure's code.
  int ListEntries(bool measure, const ZipEntryVisitor& visit);
  // Why the last call failed, in one line without its end; empty when its code says all (a failed
  // write leaves the platform's last error).
  const std::string& FailureCause() const { return cause_; }
  // Closes the zip; the reader may open another.
  void Close();

 private:
  // An entry as the walk meets it: from the directory, or on the road without one from the
  // local header libarchive read.
  struct Walked {
    std::string name;
    ZipListedEntry::Kind kind = ZipListedEntry::Kind::File;
    bool encrypted = false;
    bool sized = false;  // `size` is declared
    std::uint64_t size = 0;
    const ZipDirectoryEntry* listed = nullptr;
    archive_entry* header = nullptr;  // libarchive's, once its local header is read
    std::uint16_t method = 0;         // the local header's, once it is read
    std::uint64_t dataAt = 0;         // where its data begins in the file, once it is known
  };

  ZipReader() = default;
  // libarchive reading `size` bytes of the file from `begin`; `told`, when given, stands for the
  // fixed part of the local header there.
  int OpenArchive(std::uint64_t begin, std::uint64_t size,
                  const std::array<unsigned char, 30>* told = nullptr);
  void FollowWalkedDirectory();
  int StartWalk();
  int NextEntry(Walked& walked);
  int ReadLocalHeader(Walked& walked);
  void LocateRoadHeader(Walked& walked, std::uint64_t before);
  int CheckDictionary(const Walked& walked);
  std::uint64_t RoadLeft() const;
  int Refuse(int code, std::string cause);
  int SaveEntry(const platform::FolderTree& tree, const std::string& destination, Walked& walked);
  int WriteData(platform::FileWriter& file, const Walked& walked);
  int WriteFailed(const std::string& name, int error);

  std::optional<LocalZoneNamed> zone_;     // declared first: it outlives the archive
  std::unique_ptr<ArchiveSource> source_;  // the file libarchive reads, outliving the archive
  std::uint64_t fileSize_ = 0;
  std::optional<ZipDirectory> directory_;  // the zip's own directory, when it has an end record
  std::vector<std::size_t> order_;         // its entries by local header
  std::size_t walked_ = 0;                 // entries of the directory reached
  std::uint64_t decoded_ = 0;              // bytes decoded on the road without a directory
  ArchiveReadPtr archive_;                 // the road's whole archive, or the entry being decoded
  ZipEntryCallback overwrite_ = nullptr;
  void* overwriteData_ = nullptr;
  ZipEntryCallback announce_ = nullptr;
  void* announceData_ = nullptr;
  std::string madeFolder_;                   // the last folder SaveAll made or found
  std::string pending_;                      // decoded bytes not yet written
  std::unordered_set<std::string> written_;  // files this SaveAll wrote, by relative path
  std::string cause_;
  std::optional<ExtractPause> pause_;  // a test's stop, when one is asked for
};

// The names of every entry of the zip at `path` (UTF-8) but its folders, as the extraction would
// write them below its destination ("\\" as "/", "." and empty segments dropped), from its
// directory (headers only without one): 0, ZIP_OPEN_ERROR, or ZIP_FORMAT_ERROR (not a zip, or
// a name that would leave the destination).
int ListZipFileEntries(const std::string& path, std::vector<std::string>& names);
