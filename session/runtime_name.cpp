// Runtime names that stay inside the storage folder.
#include "session/runtime_name.h"

#include "foundation/control_escaping.h"

CWString RuntimeNameRefusal(const CWString& runtime) {
  if (runtime.find_first_of(std::wstring_view(L"/\\\0", 3)) == CWString::npos) return CWString();
  CWString text;
  text.Format(L"Invalid runtime name: %s\n", EscapeControls(runtime));
  return text;
}
