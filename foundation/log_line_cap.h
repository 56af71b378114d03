// A cap on the lines one pass over many files writes about single files, so that a runtime of
// 150,000 failing files does not fill the log with one line each.
#pragma once

#include <cstddef>

// Lines about single files one pass writes before it only counts them.
inline constexpr std::size_t kPerFileLogLines = 100;

class LogLineCap {
 public:
  explicit LogLineCap(std::size_t limit = kPerFileLogLines) : limit_(limit) {}

  // True while a line may be written; each call past the limit counts one line left out.
  bool Take() {
    if (taken_ < limit_) {
      ++taken_;
      return true;
    }
    ++skipped_;
    return false;
  }

  // The lines left out so far.
  std::size_t Skipped() const { return skipped_; }

 private:
  std::size_t limit_;
  std::size_t taken_ = 0;
  std::size_t skipped_ = 0;
};
