// The process-wide bag of operating-system facts and special folders.
//
// Until property bags land the bag holds nothing: the setters add nothing, look-ups find
// nothing and expansion returns the text unchanged.
#pragma once

#include "foundation/wide_string.h"

class CPropertyPairsPlusFolders {
 public:
  virtual ~CPropertyPairsPlusFolders() = default;

  // Adds the OS:: facts.
  void SetOsVersionProperties();
  // Adds the current user's special folders.
  void SetFolderProperties();
  // The value of `name`, or false when the bag has no such pair.
  bool GetValue(const wchar_t* name, CWString& value) const;
  // The text with every %name% reference expanded.
  CWString ExpandAll(const CWString& text) const;
};

extern CPropertyPairsPlusFolders g_SystemProperties;
