// The common interface of the settings stores: a path, a current section and value name, and
// the operations every store has; the base answers as a store with nothing behind it.
#pragma once

#include "foundation/wide_string.h"

class BaseStorage {
 public:
  BaseStorage() = default;
  explicit BaseStorage(CWString path) : path(std::move(path)) {}
  BaseStorage(const BaseStorage&) = delete;
  BaseStorage& operator=(const BaseStorage&) = delete;
  virtual ~BaseStorage() = default;

  // A copy of the store path.
  virtual CWString GetPath() const { return path; }
  // Stores the path; 0.
  virtual int Open(CWString newPath) {
    path = std::move(newPath);
    return 0;
  }
  // Stores the section name; 0.
  virtual int OpenSection(CWString name) {
    section = std::move(name);
    return 0;
  }
  virtual void SetValueName(CWString name) { valueName = std::move(name); }
  virtual CWString GetValueName() const { return valueName; }
  virtual CWString GetSection() const { return section; }
  // True: nothing is pending.
  virtual bool Flush() { return true; }
  // True: nothing is pending.
  virtual bool Save(bool /*force*/) { return true; }
  // True: there is nothing to read again.
  virtual bool Reload() { return true; }
  // 3: there is no such section.
  virtual int DeleteSection(CWString /*name*/) { return 3; }
  // Copies nothing; false.
  virtual bool CopySection(CWString /*from*/, CWString /*to*/) { return false; }

 protected:
  CWString path;
  CWString section;
  CWString valueName;
};
