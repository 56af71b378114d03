// Text files with byte-order marks: 1024-byte blocks, our own UTF-8 and UTF-16 coding, and writes
// through a replacing file so that a failed write never leaves half a file.
#include "foundation/text_file.h"

#include <cstddef>
#include <span>

#include "platform/text.h"

namespace {

// The character ReadChar gives for an unpaired UTF-16 half and for ill-formed UTF-8 in a file
// marked as UTF-8.
constexpr wchar_t kReplacementChar = 0xFFFD;

// Surrogates span D800 to DFFF: a high one (D800 to DBFF) must be followed by a low one (DC00 to
// DFFF) to form a UTF-16 pair.
bool IsSurrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }
bool IsHighSurrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t value) { return value >= 0xDC00 && value <= 0xDFFF; }

// The rest of a UTF-8 sequence whose first byte is `lead`: `next` gives each following byte (-1 at
// the end), `putBack` returns one that does not continue the sequence. nullopt when ill-formed:
// a stray or impossible lead, a cut or overlong sequence, a surrogate, above U+10FFFF.
template <typename Next, typename PutBack>
std::optional<wchar_t> DecodeRest(std::uint8_t lead, Next next, PutBack putBack) {
  int more = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  // C0 to DF brings one more byte, E0 to EF two and F0 to F7 three; each keeps its payload bits
  // and the smallest value its length may carry, so C0 80 (value 0, below 0x80) counts as
  // overlong.
  if (lead >= 0xC0 && lead <= 0xDF) {
    more = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    more = 3, value = lead & 0x07, least = 0x10000;
  } else {
    // A continuation byte (80 to BF) or F8 to FF cannot start a sequence.
    return std::nullopt;
  }
  for (int i = 0; i < more; ++i) {
    const int c = next();
    if (c < 0) return std::nullopt;
    // A byte outside 80 to BF ends the sequence early; it is given back so that it is read again
    // as the start of the next character.
    if ((c & 0xC0) != 0x80) {
      putBack(static_cast<std::uint8_t>(c));
      return std::nullopt;
    }
    // Each continuation adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = (value << 6) | (static_cast<std::uint32_t>(c) & 0x3F);
  }
  // F4 90 80 80 decodes to 0x110000 and is refused here, like ED A0 80 (0xD800, a surrogate).
  if (value < least || IsSurrogate(value) || value > 0x10FFFF) return std::nullopt;
  return static_cast<wchar_t>(value);
}

// Only what EncodeUtf8 can turn into a scalar value passes: no surrogate half and nothing above
// U+10FFFF.
bool IsWritable(wchar_t c) {
  const auto value = static_cast<std::uint32_t>(c);
  return !IsSurrogate(value) && value <= 0x10FFFF;
}

}  // namespace

CWString CTextFileBase::CharToWide(std::string_view text) {
  CWString out;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[at++]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      continue;
    }
    const size_t after = at;
    // `next` yields -1 past the end so that a cut sequence fails instead of reading beyond the
    // view.
    const auto decoded = DecodeRest(
        lead, [&] { return at < text.size() ? static_cast<std::uint8_t>(text[at++]) : -1; },
        [&](std::uint8_t) { --at; });
    if (decoded) {
      out.push_back(*decoded);
    } else {
      // "\xC3(" therefore gives "(": C3 fails because '(' is not a continuation byte, and the next
      // pass reads '(' as ASCII.
      at = after;  // skipped one byte at a time: the next try starts behind the lead
    }
  }
  return out;
}

CTextFileWrite::CTextFileWrite(const CWString& name, TextEncoding newEncoding) {
  Open(name, newEncoding);
}

CTextFileWrite::~CTextFileWrite() {
  if (IsOpen()) Close();
}

bool CTextFileWrite::Open(const CWString& name, TextEncoding newEncoding) {
  // Resets what a previous file left behind, so one object can be opened again.
  buffer.clear();
  dataLost = false;
  // On failure the encoding stays unchanged and every later byte is dropped by WriteByte.
  if (file.Open(name, platform::ReplacingFile::kKeepMode) != 0) return false;
  encoding = newEncoding;
  buffer.reserve(kBlockSize);
  if (encoding == TEXT_ENCODING_UTF8) {
    // The marks go through WriteByte because it accepts bytes only while the file is open.
    for (std::uint8_t byte : {0xEF, 0xBB, 0xBF}) WriteByte(byte);
  } else if (encoding != TEXT_ENCODING_NARROW) {
    // WriteUnit puts FEFF in the file's byte order: FE FF for big-endian and FF FE for
    // little-endian.
    WriteUnit(0xFEFF);
  }
  return true;
}

bool CTextFileWrite::Close() {
  if (!IsOpen()) return false;
  // The last, partly filled block has to reach the file before Commit swaps it in.
  FlushBuffer();
  return file.Commit() == 0;
}

void CTextFileWrite::Write(std::string_view text) {
  if (encoding != TEXT_ENCODING_NARROW) {
    // Non-narrow encodings take the narrow text through CharToWide, so any ill-formed bytes are
    // dropped before encoding.
    Write(std::wstring_view(CharToWide(text)));
    return;
  }
  for (char c : text) WriteByte(static_cast<std::uint8_t>(c));
}

void CTextFileWrite::Write(std::wstring_view text) {
  if (encoding == TEXT_ENCODING_NARROW) {
    for (wchar_t c : text) {
      if (IsWritable(c)) {
        // Characters are encoded one at a time so that one unwritable character costs only itself.
        for (char byte : platform::EncodeUtf8(std::wstring_view(&c, 1))) {
          WriteByte(static_cast<std::uint8_t>(byte));
        }
      } else {
        WriteByte(kReplacement);
        dataLost = true;
      }
    }
  } else if (encoding == TEXT_ENCODING_UTF8) {
    for (char byte : platform::EncodeUtf8(text)) WriteByte(static_cast<std::uint8_t>(byte));
  } else {
    for (char16_t unit : platform::EncodeUtf16(text)) WriteUnit(unit);
  }
}

void CTextFileWrite::WriteEndl() { Write(std::wstring_view(L"\r\n")); }

// Narrow and marked UTF-8 are both written as UTF-8 bytes here, without the IsWritable check that
// Write makes.
void CTextFileWrite::WriteChar(wchar_t c) {
  if (encoding == TEXT_ENCODING_UTF16_BE || encoding == TEXT_ENCODING_UTF16_LE) {
    for (char16_t unit : platform::EncodeUtf16(std::wstring_view(&c, 1))) WriteUnit(unit);
  } else {
    for (char byte : platform::EncodeUtf8(std::wstring_view(&c, 1))) {
      WriteByte(static_cast<std::uint8_t>(byte));
    }
  }
}

void CTextFileWrite::WriteUnit(char16_t unit) {
  const auto high = static_cast<std::uint8_t>(unit >> 8);
  const auto low = static_cast<std::uint8_t>(unit & 0xFF);
  // Any encoding other than big-endian gets the low byte first; FEFF goes out as FE FF in
  // big-endian and as FF FE otherwise.
  WriteByte(encoding == TEXT_ENCODING_UTF16_BE ? high : low);
  WriteByte(encoding == TEXT_ENCODING_UTF16_BE ? low : high);
}

void CTextFileWrite::WriteByte(std::uint8_t byte) {
  // Bytes written while no file is open are discarded silently.
  if (!IsOpen()) return;
  buffer.push_back(static_cast<char>(byte));
  // Flushing at exactly kBlockSize (1024) keeps the buffer from ever holding more than one block.
  if (buffer.size() == kBlockSize) FlushBuffer();
}

void CTextFileWrite::FlushBuffer() {
  // A failed write is remembered by the file, which then refuses to replace its target.
  if (!buffer.empty()) file.Write(buffer);
  // The buffer is cleared even after a failed write; that failure is remembered by the file and
  // stops the swap at Commit.
  buffer.clear();
}

CTextFileRead::CTextFileRead(const CWString& name) { Open(name); }

bool CTextFileRead::Open(const CWString& name) {
  // Assigning a default InputFile in Close replaces any earlier file before `name` is opened; the
  // path is kept so that Rewind can reopen it.
  Close();
  path = name;
  if (file.Open(name) != 0) return false;
  isOpen = true;
  // With blocksRead at 0, Rewind only rewinds the index and does not open the file a second time.
  blockIndex = blockCount = blocksRead = 0;
  lastBlockShort = false;
  Rewind();
  DetectEncoding();
  return true;
}

bool CTextFileRead::Close() {
  file = platform::InputFile();
  isOpen = false;
  return true;
}

void CTextFileRead::Rewind() {
  // Up to the first block the bytes are still held; later the file is opened anew.
  if (blocksRead <= 1) {
    blockIndex = 0;
  } else {
    blockIndex = blockCount = blocksRead = 0;
    lastBlockShort = false;
    // If reopening fails, isOpen becomes false and ReadByte reports the end of the file from then
    // on.
    if (file.Open(path) != 0) isOpen = false;
  }
  endOfFile = false;
  // Anything held back belongs to the old position and would otherwise come out first after the
  // rewind.
  heldByte.reset();
  heldUnit.reset();
  pendingChar.reset();
}

void CTextFileRead::DetectEncoding() {
  // The third byte is read only when the first two are EF BB, because of the short-circuit in the
  // UTF-8 test.
  const std::uint8_t first = ReadByte();
  const std::uint8_t second = ReadByte();
  if (first == 0xFF && second == 0xFE) {
    encoding = TEXT_ENCODING_UTF16_LE;
  } else if (first == 0xFE && second == 0xFF) {
    encoding = TEXT_ENCODING_UTF16_BE;
  } else if (first == 0xEF && second == 0xBB && ReadByte() == 0xBF) {
    encoding = TEXT_ENCODING_UTF8;
  } else {
    encoding = TEXT_ENCODING_NARROW;
    // With no mark, the bytes already taken are text and must be read again; a UTF-16 mark stays
    // consumed.
    Rewind();
  }
}

std::uint8_t CTextFileRead::ReadByte() {
  if (heldByte) {
    const std::uint8_t byte = *heldByte;
    heldByte.reset();
    return byte;
  }
  if (blockIndex < blockCount) return block[blockIndex++];
  // A short block was the end of the file; no further read is needed.
  if (!isOpen || lastBlockShort || endOfFile) {
    endOfFile = true;
    return 0;
  }
  blockCount = 0;
  // One Read may return fewer bytes than asked, so reading goes on until the block is full, a read
  // fails or a read returns nothing.
  while (blockCount < block.size()) {
    size_t got = 0;
    const auto into = std::as_writable_bytes(std::span(block)).subspan(blockCount);
    if (file.Read(into, got) != 0 || got == 0) break;
    blockCount += got;
  }
  ++blocksRead;
  blockIndex = 0;
  // A file of exactly 1024 bytes fills the block, so the next call reads again, gets 0 bytes and
  // only then sets the end flag.
  lastBlockShort = blockCount < block.size();
  if (blockCount == 0) {
    endOfFile = true;
    return 0;
  }
  return block[blockIndex++];
}

char16_t CTextFileRead::ReadUnit() {
  if (heldUnit) {
    const char16_t unit = *heldUnit;
    heldUnit.reset();
    return unit;
  }
  const std::uint8_t first = ReadByte();
  const std::uint8_t second = ReadByte();
  // Bytes 41 00 give 0x0041 in little-endian and 0x4100 in big-endian; at the end both bytes are
  // 0, so the unit is 0.
  return encoding == TEXT_ENCODING_UTF16_BE ? static_cast<char16_t>((first << 8) | second)
                                            : static_cast<char16_t>((second << 8) | first);
}

std::optional<wchar_t> CTextFileRead::ReadUtf8Rest(std::uint8_t lead) {
  return DecodeRest(
      lead,
      [&]() -> int {
        const std::uint8_t byte = ReadByte();
        // Mapping the end to -1 makes DecodeRest fail on a cut sequence; a byte it gives back
        // waits in heldByte.
        return endOfFile ? -1 : byte;
      },
      [&](std::uint8_t byte) { heldByte = byte; });
}

wchar_t CTextFileRead::ReadChar() {
  // ReadLine puts the character it read after a line end here, so it becomes the next line's
  // first.
  if (pendingChar) {
    const wchar_t c = *pendingChar;
    pendingChar.reset();
    return c;
  }
  if (encoding == TEXT_ENCODING_UTF16_BE || encoding == TEXT_ENCODING_UTF16_LE) {
    const char16_t unit = ReadUnit();
    // At the end ReadUnit gives 0, which is no surrogate, so the UTF-16 branch also returns 0
    // there.
    if (IsLowSurrogate(unit)) return kReplacementChar;
    if (!IsHighSurrogate(unit)) return unit;
    const char16_t low = ReadUnit();
    if (endOfFile) return kReplacementChar;
    if (!IsLowSurrogate(low)) {
      // The unit after a high half that is not a low half is kept and comes back as the next
      // character.
      heldUnit = low;
      return kReplacementChar;
    }
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  }
  for (;;) {
    const std::uint8_t lead = ReadByte();
    if (endOfFile) return 0;
    if (lead < 0x80) return lead;
    if (const auto decoded = ReadUtf8Rest(lead)) return *decoded;
    // Marked UTF-8 shows what could not be read; narrow text skips it.
    if (encoding == TEXT_ENCODING_UTF8) return kReplacementChar;
  }
}

bool CTextFileRead::ReadLine(CWString& line) {
  if (!isOpen || endOfFile) return false;
  wchar_t c = ReadChar();
  line.clear();
  while (c != L'\r' && c != L'\n' && !endOfFile) {
    line.push_back(c);
    c = ReadChar();
  }
  // One further CR, then one further LF belong to this line's end.
  if (!endOfFile) c = ReadChar();
  if (c == L'\r' && !endOfFile) c = ReadChar();
  if (c == L'\n' && !endOfFile) c = ReadChar();
  // Near the end the last value read is 0 and is not kept, so the next call returns false.
  if (!endOfFile) pendingChar = c;
  return true;
}

bool CTextFileRead::ReadLine(std::string& line) {
  if (!isOpen || endOfFile) return false;
  std::uint8_t byte = ReadByte();
  line.clear();
  while (byte != '\r' && byte != '\n' && !endOfFile) {
    line.push_back(static_cast<char>(byte));
    byte = ReadByte();
  }
  if (endOfFile) return true;
  std::uint8_t next = ReadByte();
  // Only CR followed by LF counts as one line end; a lone CR or LF leaves the following byte held,
  // so "a\n\nb" gives "a", "", "b".
  if (byte == '\r' && next == '\n' && !endOfFile) next = ReadByte();
  if (!endOfFile) heldByte = next;
  return true;
}
