// Path parsing, joining, comparison and relative paths.
#include "foundation/apath.h"

#include "platform/last_error.h"

namespace {

constexpr wchar_t kForbidden[] = L"\\*:?<>|\"";

// Sets the platform's last error and returns the same code, so callers can either return it or
// read it later.
int Refuse() {
  platform::SetLastError(87);
  return 87;
}

}  // namespace

// Null or empty text clears the path and returns 0. Otherwise leading blanks are trimmed and the
// text must start with "/". For example, "/a/./b/../c.txt" with lastIsFileName gives components
// ["a"] and fileName "c.txt".
int APath::Parse(const wchar_t* text, bool lastIsFileName) {
  Clear();
  if (text == nullptr || *text == L'\0') return 0;
  CWString rest(text);
  rest.TrimLeft();
  if (rest.empty() || rest.front() != L'/') return Refuse();
  rooted = true;
  size_t start = 1;
  for (;;) {
    const size_t slash = rest.find(L'/', start);
    const bool last = slash == CWString::npos;
    const CWString part = rest.substr(start, last ? CWString::npos : slash - start);
    // A forbidden character in any part clears everything parsed so far before refusing.
    if (part.find_first_of(kForbidden) != CWString::npos) {
      Clear();
      return Refuse();
    }
    // A ".." at the top pops nothing, so "/../a" quietly becomes "/a".
    if (part == L"..") {
      PopComponent();
    } else if (!part.empty() && part != L".") {
      // After a trailing "/", the last part is empty, so "/a/b/" keeps "b" as a component and
      // leaves no file name.
      if (last && lastIsFileName) {
        fileName = part;
      } else {
        components.push_back(part);
      }
    }
    if (last) return 0;
    start = slash + 1;
  }
}

// Unlike Parse, this does not check for forbidden characters. The whole text is taken as folders,
// and "/" alone gives just the root.
int APath::SetNativeFolder(const CWString& text) {
  Clear();
  if (text.empty() || text.front() != L'/') return Refuse();
  rooted = true;
  if (text.size() > 1) AppendComponents(text.substr(1));
  return 0;
}

int APath::SetDirectory(const CWString& text) { return Parse(text.c_str(), false); }

int APath::SetFile(const CWString& text) { return Parse(text.c_str(), true); }

void APath::Clear() {
  rooted = false;
  components.clear();
  fileName.clear();
}

CWString APath::GetRoot() const { return rooted ? CWString(L"/") : CWString(); }

CWString APath::GetDirectoryPart() const {
  CWString part = L"/";
  // The result always starts with "/" whether or not the path is rooted. For example, ["a","b"]
  // gives "/a/b/", and GetDirectory strips the lead for an unrooted path.
  for (const CWString& component : components) part.append(component).append(L"/");
  return part;
}

CWString APath::GetDirectory() const {
  CWString part = GetDirectoryPart();
  if (!rooted) part.erase(0, 1);
  return part;
}

CWString APath::GetFullPath() const { return GetDirectory() + fileName; }

CWString APath::GetExtension() const {
  // The extension is taken after the last dot. "x.tar.gz" gives "gz", and a name with no dot gives
  // "".
  const int dot = fileName.ReverseFind(L'.');
  return dot < 0 ? CWString() : fileName.Mid(dot + 1, fileName.GetLength());
}

CWString APath::GetLastComponent() const {
  return components.empty() ? CWString() : components.back();
}

bool APath::PopComponent() {
  if (components.empty()) return false;
  components.pop_back();
  return true;
}

int APath::AppendComponents(const CWString& text) {
  // Empty text is refused, but text made only of slashes succeeds and adds nothing.
  if (text.empty()) return Refuse();
  for (const CWString& piece : text.Split(L"/")) {
    if (piece == L"..") {
      PopComponent();
    } else if (!piece.empty() && piece != L".") {
      components.push_back(piece);
    }
  }
  return 0;
}

bool APath::IsValid() const {
  if (!relative) return rooted;
  return !components.empty() || !fileName.empty();
}

bool APath::IsEqual(const APath& other) const {
  // rooted is compared separately because GetDirectoryPart ignores it. Names are compared without
  // regard to case.
  return rooted == other.rooted &&
         GetDirectoryPart().CompareNoCase(other.GetDirectoryPart().c_str()) == 0 &&
         fileName.CompareNoCase(other.fileName.c_str()) == 0;
}

APath APath::GetDirectoryPath() const {
  APath copy(*this);
  copy.rooted = false;
  copy.relative = true;
  return copy;
}

// An empty base leaves the path unchanged and returns 0. For example, "/Srv/Cache/Data/" with base
// "/srv/cache" matches at 0, gives an empty prefix, appends "Data", and is marked relative as
// "Data/".
int APath::MakeRelative(const CWString& base) {
  if (base.empty()) return 0;
  const CWString directory = GetDirectory();
  CWString lowerDirectory = directory;
  lowerDirectory.MakeLower();
  CWString lowerBase = base;
  // Each "//" in the base becomes "/", so "//srv//cache" still matches "/srv/cache".
  lowerBase.Replace(L"//", L"/");
  lowerBase.MakeLower();
  // Only the lower-cased copies are searched: cutting the original text keeps each name's
  // case, since a lower-cased name could name another file.
  const size_t at = lowerDirectory.find(lowerBase);
  const bool anchored = lowerBase.front() == L'/';
  // A base without a leading "/" may match anywhere. For example, "cache" in "/srv/cache/data/" is
  // cut out, leaving "/srv/data/".
  if (at == CWString::npos || (anchored && at != 0)) return Refuse();
  APath result;
  // If the prefix is refused, for instance because it does not start with "/", the call returns 87
  // and the path is left unchanged.
  if (result.SetDirectory(directory.substr(0, at)) != 0) return 87;
  result.AppendComponents(directory.substr(at + lowerBase.size()));
  // An empty, unrooted result from a valid path is marked relative, so it still counts as valid.
  if (!result.IsValid() && IsValid()) {
    result.rooted = false;
    result.relative = true;
  }
  result.fileName = fileName;
  *this = result;
  return 0;
}
