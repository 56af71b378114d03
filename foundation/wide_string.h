// The program's wide (CWString) and UTF-8 (CAString) strings, with formatting, conversion
// and string-table look-ups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/format_args.h"

// A text pointer whose value is 1..65535 is a string-table id, never read as text.
bool IsResourceId(const void* text);

// The pointer that stands for string-table entry `id` (1..65535).
template <typename Char = wchar_t>
const Char* MakeResourceId(unsigned id) {
  return reinterpret_cast<const Char*>(static_cast<std::uintptr_t>(id));
}

class CWString : public std::wstring {
 public:
  CWString() = default;
  CWString(const wchar_t* text);  // NOLINT: text or string-table id; null gives empty
  CWString(const char* utf8);     // NOLINT: UTF-8 text or string-table id
  CWString(const std::wstring& text) : std::wstring(text) {}        // NOLINT
  CWString(std::wstring&& text) : std::wstring(std::move(text)) {}  // NOLINT
  CWString(const std::string& utf8);  // NOLINT: converted, cut at the first NUL
  CWString(std::wstring_view text) : std::wstring(text) {}  // NOLINT
  CWString(size_t count, wchar_t c) : std::wstring(count, c) {}

  // Null empties the string; text inside the string's own buffer is copied first.
  CWString& Assign(const wchar_t* text);
  CWString& Assign(const CWString& other);
  // Null or empty empties the string; otherwise the converted text, cut at its first NUL.
  CWString& AssignUtf8(const char* utf8);
  // Null changes nothing; text inside the string's own buffer is copied first.
  CWString& Append(const wchar_t* text);
  CWString& Append(const std::wstring& text);
  CWString& AppendUtf8(const char* utf8);
  CWString& AppendUtf8(const std::string& utf8);

  const wchar_t* GetString() const { return c_str(); }
  int GetLength() const { return static_cast<int>(size()); }

  CWString Left(int n) const;
  CWString Right(int n) const;
  CWString Mid(int start, int count) const;
  // Positions of the first/last occurrence, -1 when absent.
  int Find(const wchar_t* text) const;
  int Find(wchar_t c) const;
  int ReverseFind(wchar_t c) const;
  // Replaces every occurrence left to right; returns the count (0 for a null or empty old text).
  int Replace(const wchar_t* oldText, const wchar_t* newText);

  // White space by the classic locale.
  CWString& TrimLeft();
  CWString& TrimRight();
  CWString& Trim();
  CWString& MakeLower(const std::locale& locale = std::locale::classic());
  // Classic-locale case-insensitive comparison; 0 when equal.
  int CompareNoCase(const wchar_t* text) const;
  CWString SpanIncluding(const wchar_t* set) const;
  // The pieces between separators; an empty string gives none, an empty separator the whole.
  std::vector<CWString> Split(const wchar_t* separator) const;

  // Formats in the Windows dialect (outside text only ever as an argument).
  template <typename... Args>
  CWString& Format(const wchar_t* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    std::wstring result = foundation::FormatWide(format, list.data(), list.size());
    assign(std::move(result));
    return *this;
  }
  template <typename... Args>
  CWString& AppendFormat(const wchar_t* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    append(foundation::FormatWide(format, list.data(), list.size()));
    return *this;
  }

  // Resizes to n characters (negative counts as 0) for a direct write; ReleaseBuffer cuts at
  // the first NUL afterwards.
  wchar_t* GetBufferSetLength(int n);
  void ReleaseBuffer();

  CWString& AddTrailingSeparator();

  // When `text` is a string-table id, loads that entry (empty when missing) and returns true.
  bool LoadResourceString(const wchar_t* text);
  bool LoadResourceString(const char* text);
};

class CAString : public std::string {
 public:
  CAString() = default;
  CAString(const char* text);          // NOLINT: text or string-table id; null gives empty
  CAString(const wchar_t* text);       // NOLINT: converted to UTF-8, or string-table id
  CAString(const std::wstring& text);  // NOLINT: WideToUtf8
  CAString(const std::string& text) : std::string(text) {}        // NOLINT
  CAString(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
  CAString(std::string_view text) : std::string(text) {}          // NOLINT

  // Null changes nothing; text inside the string's own buffer is copied first.
  CAString& Append(const char* text);
  // Null or empty changes nothing; otherwise the UTF-8 form, cut at its first NUL.
  CAString& AppendWide(const wchar_t* text);
  int Replace(const char* oldText, const char* newText);

  const char* GetString() const { return c_str(); }

  template <typename... Args>
  CAString& Format(const char* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    std::string result = foundation::FormatNarrow(format, list.data(), list.size());
    assign(std::move(result));
    return *this;
  }
  template <typename... Args>
  CAString& AppendFormat(const char* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    append(foundation::FormatNarrow(format, list.data(), list.size()));
    return *this;
  }

  // When `text` is a string-table id, loads that entry as UTF-8 and returns true.
  bool LoadResourceString(const char* text);
  bool LoadResourceString(const wchar_t* text);
};

// UTF-8 form of wide text, cut at its first NUL.
std::string WideToUtf8(const std::wstring& text);
// Wide form of UTF-8 text, cut at its first NUL.
std::wstring Utf8ToWide(const std::string& utf8);
// Exactly `length` bytes converted, embedded NULs kept; a length of 0x7FFFFFFF or more gives "".
std::wstring Utf8ViewToWide(const char* utf8, size_t length);
// The wide string followed by the converted UTF-8 text or string-table entry; and the reverse.
CWString ConcatUtf8(const CWString& text, const char* utf8);
CWString ConcatUtf8(const char* utf8, const CWString& text);

// Appends "/" unless the text already ends with it; "" becomes "/".
void AddTrailingSeparator(std::wstring& path);

// The program's own module handle, looked up once.
const void* GetModuleInstance();

// The 32 lower-case hex digits of a 16-byte digest and a NUL, in the caller's own buffer so that
// threads may format digests side by side.
std::array<char, 33> DigestToHex(const unsigned char digest[16]);
