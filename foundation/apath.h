// A file-system path taken apart (root, folder names, file name), on text only: it parses,
// joins, compares and prints paths and never touches the file system.
#pragma once

#include <deque>

#include "foundation/wide_string.h"

class APath {
 public:
  APath() = default;
  APath(const APath&) = default;
  APath& operator=(const APath&) = default;
  virtual ~APath() = default;

  // Reads an absolute path ("/a/b/f.txt"); with `lastIsFileName` the last part becomes the
  // file name. 0; 87 (also the last error) with an empty path for a text not beginning with
  // "/" or a part holding \ * : ? < > | ". An empty text gives 0 and an empty path.
  int Parse(const wchar_t* text, bool lastIsFileName);
  // Reads a native folder text: one beginning with "/" becomes the root plus AppendComponents
  // of the rest, unchecked, since Linux names may hold \ * : ? < > | ". 0; 87 (also the last
  // error) with an empty path for any other text, an empty one included.
  int SetNativeFolder(const CWString& text);
  // Parse with every part taken as a folder.
  int SetDirectory(const CWString& text);
  // Parse with the last part taken as the file name.
  int SetFile(const CWString& text);
  // Empties root, folders and file name; `relative` stays.
  void Clear();

  // "/" for a rooted path, else "".
  CWString GetRoot() const;
  // "/" followed by each folder name and "/".
  CWString GetDirectoryPart() const;
  // A rooted path's directory part ("/a/b/", "/"); for a path without root the part without
  // its leading "/" ("sub/" or ""), so a relative path never prints as absolute.
  CWString GetDirectory() const;
  // The directory followed by the file name.
  CWString GetFullPath() const;
  void ClearFileName() { fileName.clear(); }
  // The text after the file name's last "."; empty without one.
  CWString GetExtension() const;
  // The last folder name; empty when there is none.
  CWString GetLastComponent() const;
  // Removes the last folder name; false when there is none.
  bool PopComponent();
  // Appends the "/"-separated names of `text` ("." skipped, ".." pops), unchecked; 0, or 87
  // (also the last error) for an empty text.
  int AppendComponents(const CWString& text);

  // Rooted, or relative with at least one folder or a file name.
  bool IsValid() const;
  // Same root flag, folders and file name equal ignoring case; `relative` is not compared.
  bool IsEqual(const APath& other) const;
  // A copy without the root, marked relative.
  APath GetDirectoryPath() const;
  // Cuts `base` and what precedes it off the directory, leaving the folders after it and the
  // file name (relative when no root remains). 0; 87 (also the last error) with the path
  // unchanged when `base` does not occur (a base beginning with "/" only at the start).
  // An empty base changes nothing.
  int MakeRelative(const CWString& base);

  bool rooted = false;
  bool relative = false;
  std::deque<CWString> components;
  CWString fileName;
};
