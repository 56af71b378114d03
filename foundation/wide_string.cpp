// Operations of CWString and CAString and the free conversion helpers.
#include "foundation/wide_string.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/resources.h"
#include "platform/text.h"

namespace {

// Conversions can leave NUL characters inside the result; cutting at the first one keeps only the
// text a C-string reader would see, and text with no NUL is returned unchanged.
std::wstring CutAtNul(std::wstring text) {
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::string CutAtNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Maps npos to -1 so callers get one "not found" value, for example 3 stays 3 and npos becomes -1.
int ToPosition(size_t position) {
  return position == std::wstring::npos ? -1 : static_cast<int>(position);
}

// One left-to-right pass into a new string, sized once: linear whatever the sizes.
template <typename String, typename Char>
int ReplaceAll(String& s, const Char* oldText, const Char* newText) {
  // A null or empty old text would match everywhere, so it replaces nothing and reports 0.
  if (oldText == nullptr || *oldText == 0) return 0;
  const std::basic_string_view<Char> from(oldText);
  // A null new text counts as empty, so each match is removed.
  const std::basic_string_view<Char> to =
      newText == nullptr ? std::basic_string_view<Char>() : std::basic_string_view<Char>(newText);
  size_t p = s.find(from);
  if (p == String::npos) return 0;
  int count = 0;
  // The counting pass steps past each whole match exactly as the copy loop does, so overlapping
  // matches count once: "aaa" with "aa" gives 1, and the reserved size matches the result.
  for (size_t q = p; q != String::npos; q = s.find(from, q + from.size())) ++count;
  std::basic_string<Char> result;
  // Example: "aXbXc" with "X" replaced by "YY" counts 2 and reserves 5 - 2 + 4 = 7, the length of
  // "aYYbYYc".
  result.reserve(s.size() - count * from.size() + count * to.size());
  size_t start = 0;
  for (; p != String::npos; p = s.find(from, start)) {
    result.append(s, start, p - start).append(to);
    start = p + from.size();
  }
  // Copies the tail after the last match; this is the whole of `s` only when there was no match,
  // which has already returned.
  result.append(s, start, String::npos);
  s.assign(std::move(result));
  return count;
}

}  // namespace

// Values 1 to 65535 are taken as string-table ids, so callers must check this before reading such
// a pointer as text; null is not an id.
bool IsResourceId(const void* text) {
  const auto value = reinterpret_cast<std::uintptr_t>(text);
  return value >= 1 && value <= 65535;
}

// ---- CWString

CWString::CWString(const wchar_t* text) {
  // The id check comes first so that an id is never read as characters; a null pointer leaves the
  // string empty.
  if (!LoadResourceString(text) && text != nullptr) assign(text);
}

CWString::CWString(const char* utf8) {
  if (!LoadResourceString(utf8) && utf8 != nullptr) assign(Utf8ToWide(utf8));
}

CWString::CWString(const std::string& utf8) : std::wstring(Utf8ToWide(utf8)) {}

CWString& CWString::Assign(const wchar_t* text) {
  if (text == nullptr) {
    clear();
  } else {
    std::wstring copy(text);  // the text may lie inside this string
    assign(std::move(copy));
  }
  return *this;
}

CWString& CWString::Assign(const CWString& other) {
  // Skips self-assignment.
  if (&other != this) assign(other);
  return *this;
}

CWString& CWString::AssignUtf8(const char* utf8) {
  if (utf8 == nullptr || *utf8 == 0) {
    clear();
  } else {
    assign(Utf8ToWide(utf8));
  }
  return *this;
}

CWString& CWString::Append(const wchar_t* text) {
  if (text != nullptr) {
    std::wstring copy(text);
    append(copy);
  }
  return *this;
}

CWString& CWString::Append(const std::wstring& text) {
  // Appending the string to itself goes through a copy so the source does not change while it is
  // being appended.
  if (&text == this) {
    std::wstring copy(text);
    append(copy);
  } else {
    append(text);
  }
  return *this;
}

CWString& CWString::AppendUtf8(const char* utf8) {
  if (utf8 != nullptr && *utf8 != 0) append(Utf8ToWide(utf8));
  return *this;
}

CWString& CWString::AppendUtf8(const std::string& utf8) {
  if (!utf8.empty()) append(Utf8ToWide(utf8));
  return *this;
}

CWString CWString::Left(int n) const {
  const int length = GetLength();
  // Clamping makes a negative n give "" and an n past the end give the whole string.
  return CWString(substr(0, static_cast<size_t>(std::clamp(n, 0, length))));
}

CWString CWString::Right(int n) const {
  const int length = GetLength();
  const int count = std::clamp(n, 0, length);
  // Example: length 5 and n 2 gives substr(3), the last two characters; n 9 clamps to 5 and gives
  // substr(0).
  return CWString(substr(static_cast<size_t>(length - count)));
}

CWString CWString::Mid(int start, int count) const {
  const int length = GetLength();
  start = std::max(start, 0);
  count = std::max(count, 0);
  // A start at or past the end gives "".
  if (start >= length) return CWString();
  // Example: length 5, start 3, count 10 takes min(10, 2) = 2 characters.
  return CWString(
      substr(static_cast<size_t>(start), static_cast<size_t>(std::min(count, length - start))));
}

int CWString::Find(const wchar_t* text) const {
  if (text == nullptr) return -1;
  return ToPosition(find(text));
}

int CWString::Find(wchar_t c) const { return ToPosition(find(c)); }

int CWString::ReverseFind(wchar_t c) const { return ToPosition(rfind(c)); }

int CWString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  return ReplaceAll(*this, oldText, newText);
}

namespace {
bool IsClassicSpace(wchar_t c) {
  // The facet reference is looked up once, on the first call, and reused after that.
  static const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale::classic());
  return facet.is(std::ctype_base::space, c);
}
wchar_t ClassicLower(wchar_t c) {
  static const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale::classic());
  return facet.tolower(c);
}
}  // namespace

CWString& CWString::TrimLeft() {
  size_t first = 0;
  while (first < size() && IsClassicSpace((*this)[first])) ++first;
  erase(0, first);
  return *this;
}

CWString& CWString::TrimRight() {
  size_t end = size();
  while (end > 0 && IsClassicSpace((*this)[end - 1])) --end;
  erase(end);
  return *this;
}

CWString& CWString::Trim() { return TrimLeft().TrimRight(); }

CWString& CWString::MakeLower(const std::locale& locale) {
  const auto& facet = std::use_facet<std::ctype<wchar_t>>(locale);
  // Lowers each character on its own by the given locale's ctype facet, so a change that would
  // alter the length cannot happen.
  for (wchar_t& c : *this) c = facet.tolower(c);
  return *this;
}

int CWString::CompareNoCase(const wchar_t* text) const {
  const std::wstring_view other = text == nullptr ? L"" : text;
  // Within both lengths: this string may hold a NUL, which must not carry the reading past
  // the end of `text`.
  for (size_t i = 0;; ++i) {
    const wchar_t a = i < size() ? ClassicLower((*this)[i]) : 0;
    const wchar_t b = i < other.size() ? ClassicLower(other[i]) : 0;
    // An ended side reads as 0. A difference returns the first lowered characters' difference, so
    // "ab" against "AC" gives 'b' - 'c'. Both ended means equal and returns 0.
    if (a != b || (i >= size() && i >= other.size())) {
      return static_cast<int>(a) - static_cast<int>(b);
    }
  }
}

CWString CWString::SpanIncluding(const wchar_t* set) const {
  if (set == nullptr) return CWString();
  // Keeps the leading run of characters that appear in `set`, for example "123ab" with the digits
  // gives "123"; an empty set gives "" for any non-empty string.
  const size_t end = find_first_not_of(set);
  return end == npos ? *this : CWString(substr(0, end));
}

std::vector<CWString> CWString::Split(const wchar_t* separator) const {
  std::vector<CWString> parts;
  if (empty()) return parts;
  const std::wstring_view sep = separator == nullptr ? L"" : separator;
  if (sep.empty()) {
    parts.push_back(*this);
    return parts;
  }
  size_t start = 0;
  // Empty pieces are kept: "a,,b" with "," gives "a", "", "b", and "a," gives "a", "".
  for (size_t p = find(sep); p != npos; p = find(sep, start)) {
    parts.emplace_back(substr(start, p - start));
    start = p + sep.size();
  }
  parts.emplace_back(substr(start));
  return parts;
}

wchar_t* CWString::GetBufferSetLength(int n) {
  // Growing fills the new characters with NUL, so ReleaseBuffer keeps only what the caller wrote
  // before the first NUL.
  resize(static_cast<size_t>(std::max(n, 0)));
  return data();
}

void CWString::ReleaseBuffer() {
  const size_t nul = find(L'\0');
  // With no NUL the whole written length is kept.
  if (nul != npos) resize(nul);
}

CWString& CWString::AddTrailingSeparator() {
  ::AddTrailingSeparator(*this);
  return *this;
}

bool CWString::LoadResourceString(const wchar_t* text) {
  if (!IsResourceId(text)) return false;
  const auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text));
  // A missing entry still returns true, with the string empty, so the constructors do not go on to
  // read the id as text.
  assign(CutAtNul(platform::FindResourceString(id).value_or(std::wstring())));
  return true;
}

bool CWString::LoadResourceString(const char* text) {
  // Only the pointer's value matters, so the cast lets both overloads share one id check.
  return LoadResourceString(reinterpret_cast<const wchar_t*>(text));
}

// ---- CAString

CAString::CAString(const char* text) {
  if (!LoadResourceString(text) && text != nullptr) assign(text);
}

CAString::CAString(const wchar_t* text) {
  if (!LoadResourceString(text) && text != nullptr) assign(WideToUtf8(text));
}

CAString::CAString(const std::wstring& text) : std::string(WideToUtf8(text)) {}

CAString& CAString::Append(const char* text) {
  if (text != nullptr) {
    std::string copy(text);
    append(copy);
  }
  return *this;
}

CAString& CAString::AppendWide(const wchar_t* text) {
  if (text != nullptr && *text != 0) append(WideToUtf8(text));
  return *this;
}

int CAString::Replace(const char* oldText, const char* newText) {
  return ReplaceAll(*this, oldText, newText);
}

bool CAString::LoadResourceString(const char* text) {
  if (!IsResourceId(text)) return false;
  const auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text));
  // The wide entry is encoded to UTF-8 and then cut at its first NUL.
  assign(CutAtNul(platform::EncodeUtf8(platform::FindResourceString(id).value_or(L""))));
  return true;
}

bool CAString::LoadResourceString(const wchar_t* text) {
  return LoadResourceString(reinterpret_cast<const char*>(text));
}

// ---- free functions

std::string WideToUtf8(const std::wstring& text) { return CutAtNul(platform::EncodeUtf8(text)); }

std::wstring Utf8ToWide(const std::string& utf8) { return CutAtNul(platform::DecodeUtf8(utf8)); }

std::wstring Utf8ViewToWide(const char* utf8, size_t length) {
  // Unlike Utf8ToWide, this does not cut at a NUL, so embedded NULs survive.
  if (utf8 == nullptr || length >= 0x7FFFFFFF) return std::wstring();
  return platform::DecodeUtf8(std::string_view(utf8, length));
}

CWString ConcatUtf8(const CWString& text, const char* utf8) {
  CWString result(text);
  // An id pointer cannot be read as UTF-8, so it goes through the constructor, which loads the
  // table entry.
  if (IsResourceId(utf8)) {
    result.append(CWString(utf8));
  } else {
    result.AppendUtf8(utf8);
  }
  return result;
}

CWString ConcatUtf8(const char* utf8, const CWString& text) {
  CWString result(utf8);
  result.append(text);
  return result;
}

void AddTrailingSeparator(std::wstring& path) {
  if (path.empty() || path.back() != L'/') path.push_back(L'/');
}

const void* GetModuleInstance() {
  // A function-local static is initialised once, even with concurrent first calls.
  static const void* const instance = platform::ModuleHandle();
  return instance;
}

std::array<char, 33> DigestToHex(const unsigned char digest[16]) {
  std::array<char, 33> buffer;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // The high nibble comes first: byte 0xA7 gives 'a' then '7'.
    buffer[2 * i] = kDigits[digest[i] >> 4];
    buffer[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  buffer[32] = '\0';
  return buffer;
}
