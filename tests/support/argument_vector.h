// Test helper: a writable, NULL-terminated wide argument vector as the program's entry builds
// it, for the functions that take argc and argv.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qortest {

class ArgumentVector {
 public:
  ArgumentVector(std::initializer_list<const wchar_t*> args)
      : ArgumentVector(std::vector<std::wstring>(args.begin(), args.end())) {}
  explicit ArgumentVector(std::vector<std::wstring> args) : storage_(std::move(args)) {
    for (std::wstring& arg : storage_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
    argc = static_cast<int>(storage_.size());
  }
  // The pointers refer to this object's own storage.
  ArgumentVector(const ArgumentVector& other) : ArgumentVector(other.storage_) {}
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  wchar_t** Argv() { return pointers_.data(); }
  // The first `argc` arguments as they stand now.
  std::vector<std::wstring> Remaining() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(pointers_[static_cast<size_t>(i)]);
    return out;
  }
  bool Terminated() const { return pointers_[static_cast<size_t>(argc)] == nullptr; }
  int argc = 0;

 private:
  std::vector<std::wstring> storage_;
  std::vector<wchar_t*> pointers_;
};

}  // namespace qortest
