// Parsing, printing and ordering of dotted versions.
#include "foundation/version_number.h"

#include "foundation/integer_text.h"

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
  text = text.SpanIncluding(L"1234567890.");
  const std::vector<CWString> pieces = text.Split(L".");
  int parts[4] = {0, 0, 0, 0};
  int count = static_cast<int>(pieces.size());
  for (int i = 0; i < count && i < 4; ++i) {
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
