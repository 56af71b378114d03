// Parsing, printing and ordering of dotted versions.
#include "foundation/version_number.h"

#include <climits>
#include <string>

#include "foundation/integer_text.h"

namespace {

// Only space and tab are blanks; line ends are handled apart in ParseWholeVersion.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimBlanks(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One part: at least one digit, its value within the int range.
bool IsFittingPart(std::wstring_view part) {
  if (part.empty()) return false;
  // The check after each digit stops at INT_MAX before long long could overflow; "2147483648"
  // fails.
  long long value = 0;
  for (const wchar_t c : part) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
    if (value > INT_MAX) return false;
  }
  return true;
}

}  // namespace

// Goes through operator=, so a copy of a version without text has all parts 0.
VersionNumber::VersionNumber(const VersionNumber& other) { *this = other; }

VersionNumber& VersionNumber::operator=(const VersionNumber& other) {
  if (this == &other) return *this;
  format = other.format;
  const bool hasText = !other.text.empty();
  major = hasText ? other.major : 0;
  minor = hasText ? other.minor : 0;
  build = hasText ? other.build : 0;
  revision = hasText ? other.revision : 0;
  text.clear();
  if (hasText) Format();
  return *this;
}

bool VersionNumber::Parse(const wchar_t* given) {
  text.Assign(given);
  // Only the leading run of digits and dots is kept: "1.2b3" becomes "1.2".
  text = text.SpanIncluding(L"1234567890.");
  const std::vector<CWString> pieces = text.Split(L".");
  int parts[4] = {0, 0, 0, 0};
  int count = static_cast<int>(pieces.size());
  for (int i = 0; i < count && i < 4; ++i) {
    // An empty piece ends the parts: "1..3" counts one part and prints back as "1".
    if (pieces[static_cast<size_t>(i)].empty()) {
      count = i;
      break;
    }
    parts[i] = ReadClampedInt(pieces[static_cast<size_t>(i)], 10);
  }
  SetFormatForCount(count);
  if (text.empty()) return false;
  major = parts[0];
  minor = parts[1];
  build = parts[2];
  revision = parts[3];
  Format();
  return count != 0;
}

void VersionNumber::SetFormatForCount(int count) {
  switch (count) {
    case 1:
      format = L"%d";
      break;
    case 2:
      format = L"%d.%d";
      break;
    case 3:
      format = L"%d.%d.%d";
      break;
    default:
      format = L"%d.%d.%d.%d";
      break;
  }
}

// All four parts are passed; the format's number of %d decides how many of them appear.
void VersionNumber::Format() { text.Format(format.c_str(), major, minor, build, revision); }

bool VersionNumber::operator<(const VersionNumber& other) const {
  // Casting to unsigned makes a negative part sort after every non-negative one, since -1 becomes
  // 4294967295.
  const unsigned mine[4] = {static_cast<unsigned>(major), static_cast<unsigned>(minor),
                            static_cast<unsigned>(build), static_cast<unsigned>(revision)};
  const unsigned theirs[4] = {
      static_cast<unsigned>(other.major), static_cast<unsigned>(other.minor),
      static_cast<unsigned>(other.build), static_cast<unsigned>(other.revision)};
  for (int i = 0; i < 4; ++i) {
    if (mine[i] != theirs[i]) return mine[i] < theirs[i];
  }
  return false;
}

bool ParseWholeVersion(std::wstring_view text, VersionNumber& version) {
  text = TrimBlanks(text);
  // Only one trailing LF, or CR LF, is dropped, with the blanks around it.
  if (text.ends_with(L'\n')) {
    text.remove_suffix(1);
    if (text.ends_with(L'\r')) text.remove_suffix(1);
    text = TrimBlanks(text);
  }
  constexpr int kMostParts = 4;
  int parts = 0;
  for (size_t start = 0;; ++parts) {
    const size_t dot = text.find(L'.', start);
    // A fifth part fails, as does an empty or non-numeric one: "1.2." and "1.2.3.4.5" are both
    // refused.
    if (parts == kMostParts || !IsFittingPart(text.substr(start, dot - start))) return false;
    if (dot == std::wstring_view::npos) break;
    start = dot + 1;
  }
  // The checks above ensure that Parse reads at least one part, and that part from the start of
  // the text.
  return version.Parse(std::wstring(text));
}
