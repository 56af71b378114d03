// The zip format's stored fields, read in one place: little-endian values and signatures, the
// fixed part of a local header and of a central directory record, and the sub-fields of an extra
// field. Every reader of zip headers (runtime/zip_directory.cpp, runtime/zip_reader.cpp) goes
// through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline std::uint16_t ZipLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t ZipLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(ZipLe16(p)) | static_cast<std::uint32_t>(ZipLe16(p + 2)) << 16;
}
inline std::uint64_t ZipLe64(const unsigned char* p) {
  return static_cast<std::uint64_t>(ZipLe32(p)) | static_cast<std::uint64_t>(ZipLe32(p + 4)) << 32;
}
// Whether "PK", `third`, `fourth` begins at `p`.
inline bool ZipSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

inline constexpr std::size_t kZipLocalHeaderSize = 30;
inline constexpr std::size_t kZipRecordSize = 46;

// General purpose flags.
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagDescriptor = 0x0008;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;

// The fixed part of a local header, as stored (sizes of 0xFFFFFFFF stand for zip64 values).
struct ZipLocalHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t size = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  // The whole header: the fixed part, its name and its extra field.
  std::uint64_t Length() const { return kZipLocalHeaderSize + nameLength + extraLength; }
};
// The local header whose kZipLocalHeaderSize bytes begin at `p`; false without its signature.
bool ReadZipLocalHeader(const unsigned char* p, ZipLocalHeader& header);
// Writes `header`'s fields into the local header at `p`; its signature, versions, time and date
// stay as they are.
void WriteZipLocalHeader(const ZipLocalHeader& header, unsigned char* p);

// The fixed part of a central directory record, as stored.
struct ZipCentralRecord {
  std::uint8_t host = 0;  // the upper byte of "version made by"
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t size = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint32_t attributes = 0;  // external
  std::uint32_t localOffset = 0;
  // What follows the fixed part: name, extra field and comment.
  std::size_t VariableLength() const {
    return std::size_t{nameLength} + extraLength + commentLength;
  }
};
// The record whose kZipRecordSize bytes begin at `p`; false without its signature.
bool ReadZipCentralRecord(const unsigned char* p, ZipCentralRecord& record);

// The sub-fields of an extra field in order, each an id and its data. A sub-field whose length
// runs past the extra data is handed with what there is of it and is the last (`Overran` says
// so); 1 to 3 bytes after the last sub-field are none, as zipfile and unzip read them.
class ZipExtraFields {
 public:
  explicit ZipExtraFields(std::span<const unsigned char> extra) : rest_(extra) {}
  // The next sub-field; false past the last.
  bool Next(std::uint16_t& id, std::span<const unsigned char>& data);
  // Whether the sub-field last handed out runs past the extra data.
  bool Overran() const { return overran_; }

 private:
  std::span<const unsigned char> rest_;
  bool overran_ = false;
};

// "" when every sub-field of an extra field lies within it; else which one first runs past, as
// "an extra field 0xID that runs past its extra data".
std::string ExtraFieldOverrun(std::span<const unsigned char> extra);
