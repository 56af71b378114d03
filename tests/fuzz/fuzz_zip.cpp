// Invariants of zip listing and extraction: a documented result, only files and folders
// written, none beyond its declared size, nothing outside the destination touched, and on
// success every file equal to its entry as libarchive reads it (the last entry of a name
// winning), on any bytes. A zip with an end record is written as its directory lists it: where
// libarchive's own reading lists other entries, only names and declared sizes are checked, and
// a directory that cannot be read writes nothing. Names beyond ASCII are decoded by the zip's
// own rules, which libarchive does not expose: with such names only kinds and places are checked.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log_write.h"
#include "platform/input_file.h"
#include "platform/text.h"
#include "runtime/package_extraction.h"
#include "runtime/zip_decoder_memory.h"
#include "runtime/zip_directory.h"
#include "runtime/zip_fields.h"
#include "runtime/zip_reader.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Inputs that declare more than this in all are skipped: extraction stops at declared sizes,
// so the model's reading stops a little beyond it.
constexpr la_int64_t kDeclaredLimit = 8 * 1024 * 1024;
constexpr std::string_view kSentinel = "sentinel bytes";
// Deeper or longer names are skipped: the checks walk the tree by full path, which grows slow
// with depth and fails beyond the system's path limit.
constexpr size_t kNameLimit = 2048;
constexpr size_t kDepthLimit = 256;

struct ModelEntry {
  std::optional<std::string> relative;  // none when the name would leave the destination
  bool folder = false;
  bool other = false;  // a link, device, FIFO or socket
  std::optional<la_int64_t> declared;
  std::string data;
  bool dataOk = false;
};

// The archive as libarchive reads it, each name as extraction would place it.
struct Model {
  std::vector<ModelEntry> entries;
  bool complete = false;    // every header and every file's data read
  bool listed = false;      // names and declared sizes are the directory's
  bool tooLarge = false;    // over the declared limit, or a name beyond the checks' limits
  bool asciiNames = true;   // every name read as ASCII bytes
  std::uint64_t ended = 0;  // where a walk over the local headers ended
};

std::optional<std::string> Relative(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.starts_with('/')) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) &&
      (name.size() == 2 || name[2] == '/')) {
    return std::nullopt;
  }
  std::string relative;
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(begin, end - begin);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") relative += (relative.empty() ? "" : "/") + part;
    begin = end + 1;
  }
  return relative;
}

// Without an end record libarchive walks the local headers, as extraction does: the bytes are
// then padded as extraction pads them, and the walk ends where no whole local header is left.
Model ReadModel(std::string_view bytes, bool road) {
  Model model;
  struct archive* reader = archive_read_new();
  std::string padded;
  if (road) {
    archive_read_support_format_zip_streamable(reader);
    padded = std::string(bytes) + std::string(8, '\0');
  } else {
    archive_read_support_format_zip(reader);
  }
  const std::string_view read = road ? std::string_view(padded) : bytes;
  la_int64_t declaredTotal = 0;
  la_int64_t readTotal = 0;
  if (archive_read_open_memory(reader, read.data(), read.size()) == ARCHIVE_OK) {
    for (;;) {
      archive_entry* entry = nullptr;
      const int next = archive_read_next_header(reader, &entry);
      const auto consumed = static_cast<size_t>(archive_filter_bytes(reader, 0));
      const bool ended = road && !model.entries.empty() && next < ARCHIVE_WARN &&
                         bytes.size() - std::min(consumed, bytes.size()) < 30;
      if (next == ARCHIVE_EOF || ended) {
        model.ended = consumed;
        // A damaged entry may end libarchive's walk early, where reading headers alone goes on.
        model.complete = std::all_of(model.entries.begin(), model.entries.end(),
                                     [](const ModelEntry& entry) { return entry.dataOk; });
        break;
      }
      if (next < ARCHIVE_WARN) break;
      ModelEntry item;
      const char* utf8 = archive_entry_pathname_utf8(entry);
      const char* raw = archive_entry_pathname(entry);
      model.asciiNames = model.asciiNames && raw != nullptr &&
                         std::all_of(raw, raw + std::strlen(raw),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      item.relative = Relative(utf8 != nullptr  ? std::string(utf8)
                               : raw != nullptr ? platform::EncodeUtf8(platform::DecodeUtf8(raw))
                                                : std::string());
      if (item.relative && (item.relative->size() > kNameLimit ||
                            std::count(item.relative->begin(), item.relative->end(), '/') >
                                static_cast<std::ptrdiff_t>(kDepthLimit))) {
        model.tooLarge = true;
        break;
      }
      const mode_t type = archive_entry_filetype(entry);
      item.folder = type == AE_IFDIR;
      item.other = archive_entry_hardlink(entry) != nullptr ||
                   archive_entry_symlink(entry) != nullptr || (type != AE_IFREG && !item.folder);
      if (archive_entry_size_is_set(entry) != 0) {
        item.declared = archive_entry_size(entry);
        declaredTotal += *item.declared;
      }
      if (declaredTotal > kDeclaredLimit) {
        model.tooLarge = true;
        break;
      }
      // Like extraction, the walk reads the data of files that declare some: libarchive skips
      // the rest, and a damaged entry read or skipped may change where the walk goes on.
      item.dataOk = item.folder || item.other || item.declared == 0;
      while (!item.dataOk) {
        const void* block = nullptr;
        size_t got = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(reader, &block, &got, &offset);
        if (result == ARCHIVE_EOF) {
          item.dataOk = true;
          break;
        }
        if (result != ARCHIVE_OK || offset != static_cast<la_int64_t>(item.data.size())) break;
        item.data.append(static_cast<const char*>(block), got);
        readTotal += static_cast<la_int64_t>(got);
        if (readTotal > kDeclaredLimit) break;
      }
      if (readTotal > kDeclaredLimit) {
        model.tooLarge = true;
        break;
      }
      model.entries.push_back(std::move(item));
    }
  }
  archive_read_free(reader);
  return model;
}

// Extraction writes an entry its directory lists as empty (size and CRC 0) without decoding it,
// as Python's zipfile and unzip do, where libarchive refuses a local header that disagrees. When
// only such entries kept the walk from completing, they complete the model as empty files.
void CompleteWithEmptyEntries(Model& model, const ZipDirectory& directory) {
  if (model.complete || model.tooLarge) return;
  if (model.entries.size() > directory.entries.size()) return;
  const auto listedEmpty = [](const ZipDirectoryEntry& listed) {
    return listed.size == 0 && listed.crc == 0;
  };
  for (size_t i = 0; i < directory.entries.size(); ++i) {
    const ZipDirectoryEntry& listed = directory.entries[i];
    if (i < model.entries.size()) {
      const ModelEntry& entry = model.entries[i];
      if (entry.relative != Relative(directory.Name(listed))) return;
      if (!entry.dataOk && !listedEmpty(listed)) return;
    } else if (!listedEmpty(listed)) {
      return;
    }
  }
  for (size_t i = 0; i < directory.entries.size(); ++i) {
    const ZipDirectoryEntry& listed = directory.entries[i];
    if (i == model.entries.size()) {
      const std::string_view raw = directory.RawName(listed);
      model.asciiNames = model.asciiNames && std::all_of(raw.begin(), raw.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x80;
                         });
      ModelEntry item;
      item.relative = Relative(directory.Name(listed));
      item.folder = directory.Name(listed).ends_with('/');
      model.entries.push_back(std::move(item));
    }
    ModelEntry& entry = model.entries[i];
    if (entry.dataOk) continue;
    entry.declared = 0;
    entry.data.clear();
    entry.dataOk = true;
  }
  model.complete = true;
}

// The entries as the directory lists them, with their declared sizes: what extraction may write.
Model DirectoryModel(const ZipDirectory& directory) {
  Model model;
  model.listed = true;
  la_int64_t declaredTotal = 0;
  for (const ZipDirectoryEntry& listed : directory.entries) {
    const std::string_view raw = directory.RawName(listed);
    model.asciiNames = model.asciiNames && std::all_of(raw.begin(), raw.end(), [](char c) {
                         return static_cast<unsigned char>(c) < 0x80;
                       });
    ModelEntry item;
    item.relative = Relative(directory.Name(listed));
    item.folder = directory.KindOf(listed) == ZipDirectory::Kind::Folder;
    item.other = directory.KindOf(listed) == ZipDirectory::Kind::Other;
    item.declared =
        static_cast<la_int64_t>(std::min<std::uint64_t>(listed.size, kDeclaredLimit + 1));
    declaredTotal += *item.declared;
    if (declaredTotal > kDeclaredLimit) model.tooLarge = true;
    model.entries.push_back(std::move(item));
  }
  return model;
}

// libarchive's reading, when it lists what the directory lists in its order; else the
// directory's own account.
Model ListedModel(std::string_view bytes, const ZipDirectory& directory) {
  Model model = ReadModel(bytes.substr(directory.archiveStart), false);
  CompleteWithEmptyEntries(model, directory);
  Model listed = DirectoryModel(directory);
  bool agree = model.entries.size() == listed.entries.size();
  for (size_t i = 0; agree && i < model.entries.size(); ++i) {
    agree = model.entries[i].relative == listed.entries[i].relative &&
            model.entries[i].folder == listed.entries[i].folder &&
            model.entries[i].other == listed.entries[i].other;
  }
  if (!agree || model.tooLarge) return listed;
  for (size_t i = 0; i < model.entries.size(); ++i) {
    model.entries[i].declared = listed.entries[i].declared;
  }
  model.listed = true;
  return model;
}

std::string ReadWhole(const fs::path& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
  }
  return bytes;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename());
  return names;
}

bool IsDocumented(int result) {
  switch (result) {
    case ZIP_OK:
    case ZIP_MEM_ERROR:
    case ZIP_DATA_ERROR:
    case ZIP_END_OF_LIST:
    case ZIP_FORMAT_ERROR:
    case ZIP_CRC_ERROR:
    case ZIP_PASSWORD_ERROR:
    case ZIP_SUPPORT_ERROR:
    case ZIP_OPEN_ERROR:
    case ZIP_WRITE_ERROR:
      return true;
    default:
      return false;
  }
}

// The files a successful extraction into an empty folder leaves: the last entry of a name wins
// (when existing entries are kept, a folder of that name, made for an entry or on the way to
// one, keeps the name a folder).
std::map<std::string, std::string> ExpectedFiles(const Model& model, bool keepExisting) {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  for (const ModelEntry& entry : model.entries) {
    FUZZ_CHECK(entry.relative && !entry.other);
    const std::string& name = *entry.relative;
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      folders.insert(name.substr(0, slash));
    }
    if (entry.folder) {
      folders.insert(name);
      continue;
    }
    if (keepExisting && folders.contains(name)) continue;
    files[name] = entry.data;
  }
  return files;
}

void CheckTree(const fs::path& destination, const Model& model, int result, bool keepExisting) {
  std::map<std::string, la_int64_t> largest;  // per name, when every entry of it is sized
  std::set<std::string> unsized;
  for (const ModelEntry& entry : model.entries) {
    if (!entry.relative) continue;
    if (!entry.declared) {
      unsized.insert(*entry.relative);
    } else if (auto [at, added] = largest.emplace(*entry.relative, *entry.declared);
               !added && *entry.declared > at->second) {
      at->second = *entry.declared;
    }
  }
  std::map<std::string, std::string> found;
  if (!fs::exists(fs::symlink_status(destination))) return;
  FUZZ_CHECK(fs::is_directory(fs::symlink_status(destination)));
  for (auto it = fs::recursive_directory_iterator(destination);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
    if (!fs::is_regular_file(status)) continue;
    const std::string name = fs::relative(it->path(), destination).string();
    const std::string bytes = ReadWhole(it->path());
    if ((model.complete || model.listed) && model.asciiNames) {
      FUZZ_CHECK(largest.contains(name) || unsized.contains(name));
      if (!unsized.contains(name))
        FUZZ_CHECK(static_cast<la_int64_t>(bytes.size()) <= largest[name]);
    }
    found[name] = bytes;
  }
  if (result != ZIP_OK) return;
  // Kept entries are skipped unread, so only the other walk must match the model's.
  if (!keepExisting) FUZZ_CHECK(model.complete || model.listed);
  if (!model.complete || !model.asciiNames) return;
  FUZZ_CHECK(found == ExpectedFiles(model, keepExisting));
}

// Whether a local header anywhere in `bytes` is followed by LZMA or XZ data naming a dictionary
// past the decoders' bound: libarchive's own reading, the model, would allocate all of it.
bool NamesHugeDictionary(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string_view::npos;
       at = bytes.find("PK\x03\x04", at + 1)) {
    ZipLocalHeader header;
    if (bytes.size() - at < kZipLocalHeaderSize || !ReadZipLocalHeader(data + at, header) ||
        (header.method != kMethodLzma && header.method != kMethodXz) ||
        header.Length() > bytes.size() - at) {
      continue;
    }
    const size_t head = at + static_cast<size_t>(header.Length());
    const std::optional<std::uint64_t> dictionary = DecoderDictionary(
        header.method,
        std::span(data + head, std::min<size_t>(kDecoderHeadBytes, bytes.size() - head)));
    if (dictionary && *dictionary > kDecoderMemoryMost) return true;
  }
  return false;
}

int Extract(const std::string& zip, const fs::path& destination, bool keepExisting) {
  std::unique_ptr<ZipReader> reader = ZipReader::Create();
  FUZZ_CHECK(reader != nullptr);
  if (keepExisting) reader->SetOverwriteCallback(ExtractSkipCallback, nullptr);
  reader->SetEntryCallback(ExtractProgressCallback, nullptr);
  int result = reader->OpenFile(zip);
  if (result == ZIP_OK) result = reader->SaveAll(destination.string());
  reader->Close();
  return result;
}

}  // namespace

void FuzzZip(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path folder = ScratchFolder::Path() / "zip";
  fs::remove_all(folder);
  fs::create_directories(folder / "out");
  const std::string zip = (folder / "input.zip").string();
  ScratchFolder::Write("zip/input.zip", bytes);
  ScratchFolder::Write("zip/sentinel", kSentinel);
  const std::set<std::string> around = Listing(folder);

  // libarchive reads the archive as extraction hands it over: from where its directory says
  // it begins, past a script before it.
  platform::InputFile file;
  ZipDirectory directory;
  std::string cause;
  const ZipDirectoryRead read = file.Open(platform::DecodeUtf8(zip)) == 0
                                    ? ReadZipDirectory(file, size, directory, cause)
                                    : ZipDirectoryRead::Refused;
  FUZZ_CHECK(directory.archiveStart <= size);
  if (NamesHugeDictionary(bytes)) {
    // No model to hold it against: the extraction alone runs, under the sanitizers.
    const int level = g_LogWrite.level;
    g_LogWrite.level = 0;
    Extract(zip, folder / "out", false);
    g_LogWrite.level = level;
    return;
  }
  Model model = read == ZipDirectoryRead::Read          ? ListedModel(bytes, directory)
                : read == ZipDirectoryRead::NoEndRecord ? ReadModel(bytes, true)
                                                        : Model();
  // A walk that reaches a whole directory, its end record too far from the end to be found
  // from there, is read by that directory.
  if (read == ZipDirectoryRead::NoEndRecord && model.complete &&
      ReadZipDirectoryFrom(file, size, model.ended, directory)) {
    model = ListedModel(bytes, directory);
  }
  if (model.tooLarge) return;
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;

  std::vector<std::string> names;
  const int listed = ListZipFileEntries(zip, names);
  FUZZ_CHECK(listed == ZIP_OK || listed == ZIP_OPEN_ERROR || listed == ZIP_FORMAT_ERROR);
  if (read == ZipDirectoryRead::Refused) FUZZ_CHECK(listed == ZIP_FORMAT_ERROR);
  if (listed == ZIP_OK && (model.complete || model.listed) && model.asciiNames) {
    std::vector<std::string> expected;
    for (const ModelEntry& entry : model.entries) {
      FUZZ_CHECK(entry.relative.has_value());
      if (!entry.folder) expected.push_back(*entry.relative);
    }
    FUZZ_CHECK(names == expected);
  }

  for (const bool keepExisting : {false, true}) {
    const fs::path destination = folder / "out" / (keepExisting ? "kept" : "replaced");
    const int result = Extract(zip, destination, keepExisting);
    FUZZ_CHECK(IsDocumented(result));
    if (read == ZipDirectoryRead::Refused) {
      FUZZ_CHECK(result == ZIP_FORMAT_ERROR && !fs::exists(destination));
    }
    CheckTree(destination, model, result, keepExisting);
    if (result == ZIP_OK) FUZZ_CHECK(listed == ZIP_OK);
  }
  FUZZ_CHECK(Listing(folder) == around);
  FUZZ_CHECK(Listing(folder / "out").size() <= 2);
  FUZZ_CHECK(ReadWhole(folder / "sentinel") == kSentinel);
  g_LogWrite.level = level;
}
