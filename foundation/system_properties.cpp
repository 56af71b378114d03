// The global system property bag; empty until property bags land.
#include "foundation/system_properties.h"

CPropertyPairsPlusFolders g_SystemProperties;

void CPropertyPairsPlusFolders::SetOsVersionProperties() {}

void CPropertyPairsPlusFolders::SetFolderProperties() {}

bool CPropertyPairsPlusFolders::GetValue(const wchar_t*, CWString& value) const {
  value.clear();
  return false;
}

CWString CPropertyPairsPlusFolders::ExpandAll(const CWString& text) const { return text; }
