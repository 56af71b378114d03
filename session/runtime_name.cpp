// Runtime names that stay inside the storage folder.
#include "session/runtime_name.h"

CWString RuntimeNameRefusal(const CWString& runtime) {
  if (runtime.find_first_of(std::wstring_view(L"/\\\0", 3)) == CWString::npos) return CWString();
  CWString text;
  text.Format(L"Invalid runtime name: %s\n", runtime);
  return text;
}
