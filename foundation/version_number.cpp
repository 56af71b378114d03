// Parsing, printing and ordering of dotted versions.
#include "foundation/version_number.h"

#include <climits>
#include <cwchar>

namespace {

// Decimal reading clamped to the int range, as a 32-bit long would saturate.
int ReadPart(const CWString& piece) {
  const long long value = std::wcstoll(piece.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

VersionNumber::VersionNumber(const VersionNumber& other) : format(other.format) {
  if (!other.text.empty()) {
    major = other.major;
    minor = other.minor;
    build = other.build;
    revision = other.revision;
    Format();
  }
}

bool VersionNumber::Parse(const wchar_t* given) {
  text.Assign(given);
  text = text.SpanIncluding(L"1234567890.");
  const std::vector<CWString> pieces = text.Split(L".");
  int parts[4] = {0, 0, 0, 0};
  int count = static_cast<int>(pieces.size());
  for (int i = 0; i < count && i < 4; ++i) {
    if (pieces[static_cast<size_t>(i)].empty()) {
      count = i;
      break;
    }
    parts[i] = ReadPart(pieces[static_cast<size_t>(i)]);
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

void VersionNumber::Format() { text.Format(format.c_str(), major, minor, build, revision); }

bool VersionNumber::operator<(const VersionNumber& other) const {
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
