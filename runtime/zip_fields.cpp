// Reading the zip format's stored fields: local headers, central directory records and the
// sub-fields of extra fields.
#include "runtime/zip_fields.h"

#include <algorithm>
#include <cstdio>

// Reads the fixed fields at their offsets from the header's first byte and skips the version
// needed (4), the time and date (10 to 13); only the signature "PK" 3 4 is checked, so
// kZipLocalHeaderSize bytes must be readable at `p`.
bool ReadZipLocalHeader(const unsigned char* p, ZipLocalHeader& header) {
  if (!ZipSignature(p, 3, 4)) return false;
  header.flags = ZipLe16(p + 6);
  header.method = ZipLe16(p + 8);
  header.crc = ZipLe32(p + 14);
  header.packedSize = ZipLe32(p + 18);
  header.size = ZipLe32(p + 22);
  header.nameLength = ZipLe16(p + 26);
  header.extraLength = ZipLe16(p + 28);
  return true;
}

namespace {

// Stores the low `bytes` bytes of `value`, least significant first: 0x1234 in 2 bytes becomes
// 0x34, 0x12.
void PutLe(unsigned char* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void WriteZipLocalHeader(const ZipLocalHeader& header, unsigned char* p) {
  PutLe(p + 6, header.flags, 2);
  PutLe(p + 8, header.method, 2);
  PutLe(p + 14, header.crc, 4);
  PutLe(p + 18, header.packedSize, 4);
  PutLe(p + 22, header.size, 4);
  PutLe(p + 26, header.nameLength, 2);
  PutLe(p + 28, header.extraLength, 2);
}

// Takes the host from byte 5, the upper byte of "version made by", and skips the version needed,
// time, date, disk number and internal attributes; zip64 sizes and offsets stay 0xFFFFFFFF here.
bool ReadZipCentralRecord(const unsigned char* p, ZipCentralRecord& record) {
  if (!ZipSignature(p, 1, 2)) return false;
  record.host = p[5];
  record.flags = ZipLe16(p + 8);
  record.method = ZipLe16(p + 10);
  record.crc = ZipLe32(p + 16);
  record.packedSize = ZipLe32(p + 20);
  record.size = ZipLe32(p + 24);
  record.nameLength = ZipLe16(p + 28);
  record.extraLength = ZipLe16(p + 30);
  record.commentLength = ZipLe16(p + 32);
  record.attributes = ZipLe32(p + 38);
  record.localOffset = ZipLe32(p + 42);
  return true;
}

// Fewer than 4 bytes cannot hold an id and length, so 1 to 3 trailing bytes end the walk. With 10
// bytes left and a declared length of 8, `data` gets the 6 there are, `overran_` is set and
// `rest_` becomes empty, so the next call returns false.
bool ZipExtraFields::Next(std::uint16_t& id, std::span<const unsigned char>& data) {
  if (rest_.size() < 4) return false;
  id = ZipLe16(rest_.data());
  const std::size_t length = ZipLe16(rest_.data() + 2);
  overran_ = length > rest_.size() - 4;
  data = rest_.subspan(4, std::min(length, rest_.size() - 4));
  rest_ = rest_.subspan(4 + data.size());
  return true;
}

// An overrunning sub-field takes all that is left, so the first one found is also the last; the
// 8-byte buffer fits "0x", four hex digits of a 16-bit id and the NUL.
std::string ExtraFieldOverrun(std::span<const unsigned char> extra) {
  ZipExtraFields fields(extra);
  std::uint16_t id = 0;
  std::span<const unsigned char> data;
  while (fields.Next(id, data)) {
    if (fields.Overran()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(id));
      return std::string("an extra field ") + hex + " that runs past its extra data";
    }
  }
  return std::string();
}
