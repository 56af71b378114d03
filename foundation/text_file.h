// Whole text files read and written line by line in one of four encodings, with the byte-order
// mark written on creation and recognised on opening.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/wide_string.h"
#include "platform/input_file.h"
#include "platform/replacing_file.h"

enum TextEncoding {
  TEXT_ENCODING_NARROW = 1,    // UTF-8 without a mark
  TEXT_ENCODING_UTF16_BE = 2,  // FE FF
  TEXT_ENCODING_UTF16_LE = 3,  // FF FE
  TEXT_ENCODING_UTF8 = 4,      // EF BB BF
};

class CTextFileBase {
 public:
  CTextFileBase() = default;
  CTextFileBase(const CTextFileBase&) = delete;
  CTextFileBase& operator=(const CTextFileBase&) = delete;
  virtual ~CTextFileBase() = default;

  virtual bool IsOpen() const = 0;
  // Closes the file; true unless the file's contents could not be completed.
  virtual bool Close() = 0;

  TextEncoding GetEncoding() const { return encoding; }
  // Set once a character could not be written and became '?'.
  bool IsDataLost() const { return dataLost; }

  // Narrow (UTF-8) text as wide text; an ill-formed byte is skipped, one at a time.
  static CWString CharToWide(std::string_view text);

 protected:
  static constexpr size_t kBlockSize = 1024;
  static constexpr char kReplacement = '?';

  TextEncoding encoding = TEXT_ENCODING_NARROW;
  bool dataLost = false;
};

// Writes a new file beside the target that replaces it at Close, only when every byte made it.
class CTextFileWrite : public CTextFileBase {
 public:
  CTextFileWrite() = default;
  // Open(name, encoding); test IsOpen afterwards.
  CTextFileWrite(const CWString& name, TextEncoding encoding);
  // Close: a file not closed before still replaces its target.
  ~CTextFileWrite() override;

  // Starts the file that will replace `name` (the target's mode kept, else 0600) and puts the
  // encoding's byte-order mark first; false when it cannot be created.
  bool Open(const CWString& name, TextEncoding newEncoding);
  bool IsOpen() const override { return file.IsOpen(); }
  // Writes out the buffer and swaps the file in; false, the target untouched, when any write or
  // the swap failed or nothing was open.
  bool Close() override;

  // Narrow text as UTF-8: unchanged in the narrow encoding, else converted as by CharToWide.
  void Write(std::string_view text);
  // Wide text in the file's encoding. In the narrow one a surrogate or a value above U+10FFFF
  // becomes '?' and sets the data-lost flag; elsewhere it becomes U+FFFD.
  void Write(std::wstring_view text);
  // Carriage return and line feed.
  void WriteEndl();
  // One character in the file's encoding (a pair of units above U+FFFF in UTF-16).
  void WriteChar(wchar_t c);
  void WriteByte(std::uint8_t byte);

 private:
  void WriteUnit(char16_t unit);
  void FlushBuffer();

  platform::ReplacingFile file;
  std::string buffer;
};

// Reads a file from the start, detecting its encoding from its byte-order mark.
class CTextFileRead : public CTextFileBase {
 public:
  CTextFileRead() = default;
  // Opens `name` and detects its encoding; test IsOpen afterwards.
  explicit CTextFileRead(const CWString& name);

  bool Open(const CWString& name);
  bool IsOpen() const override { return isOpen; }
  bool Close() override;

  // The next line without its line end; false only when the end of the file was reached
  // before, `line` then unchanged. The wide reader takes one further CR and then one further LF
  // with each line end; the narrow one keeps empty lines (CR, LF or CR LF end a line).
  bool ReadLine(CWString& line);
  bool ReadLine(std::string& line);
  // The next character (0 at the end of the file): UTF-16 pairs combined, an unpaired half
  // U+FFFD; UTF-8 ill-formed or above U+10FFFF U+FFFD; narrow UTF-8 with ill-formed bytes skipped.
  wchar_t ReadChar();
  // The next byte; 0, with the end-of-file flag set, at the end.
  std::uint8_t ReadByte();
  // Back to the first byte of the file, before any mark.
  void Rewind();

  bool IsEndOfFile() const { return endOfFile; }

 private:
  void DetectEncoding();
  // A UTF-8 sequence whose first byte is `lead`; nullopt when ill-formed.
  std::optional<wchar_t> ReadUtf8Rest(std::uint8_t lead);
  char16_t ReadUnit();

  platform::InputFile file;
  CWString path;
  bool isOpen = false;
  bool endOfFile = false;
  std::array<std::uint8_t, kBlockSize> block{};
  size_t blockIndex = 0;  // the next byte to take
  size_t blockCount = 0;  // the bytes the last read put into the block
  size_t blocksRead = 0;
  bool lastBlockShort = false;
  std::optional<std::uint8_t> heldByte;  // a byte read too far, taken again next
  std::optional<char16_t> heldUnit;      // a UTF-16 unit read too far
  std::optional<wchar_t> pendingChar;    // the first character of the next wide line
};
