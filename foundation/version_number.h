// Dotted versions of up to four numeric parts that print back as many parts as were given.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"

class VersionNumber {
 public:
  VersionNumber() = default;
  // Both copy the format, and the parts only when the other's text is not empty; the text is
  // rebuilt from them (so an empty version copies as empty with all parts 0).
  VersionNumber(const VersionNumber& other);
  VersionNumber& operator=(const VersionNumber& other);
  virtual ~VersionNumber() = default;

  // Reads the leading run of digits and dots; true when at least one part was read.
  bool Parse(const wchar_t* text);
  bool Parse(const std::wstring& text) { return Parse(text.c_str()); }
  void SetFormatForCount(int count);
  // Rebuilds `text` from the parts with `format`.
  void Format();
  const wchar_t* GetText() const { return text.GetString(); }
  bool IsEmpty() const { return text.empty(); }
  // Part by part, each as an unsigned 32-bit number.
  bool operator<(const VersionNumber& other) const;

  CWString text;
  CWString format = L"%d.%d.%d.%d";
  int major = 0;
  int minor = 0;
  int build = 0;
  int revision = 0;
};

// Reads `text` as a version only when it is one as a whole: blanks around it and one line end
// after it aside, one to four parts of decimal digits, each within the int range. True with
// `version` parsed from it; false leaves `version` as it was.
bool ParseWholeVersion(std::wstring_view text, VersionNumber& version);
