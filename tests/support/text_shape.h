// Test helper: matching text against a simple shape (time stamps, process ids) without regex.
#pragma once

#include <string_view>

namespace qortest {

// The shape of a log time stamp ("%F_%T%z").
inline constexpr std::string_view kTimestampShape = "####-##-##_##:##:##~####";
// The shape of an asctime text ("Wed Jun  3 21:49:08 1993").
inline constexpr std::string_view kTimeTextShape = "??? ??? ?# ##:##:## ####";

// True when `text` has the shape: '#' stands for a digit, 'A' for a capital letter, '~' for "+"
// or "-", '?' for any character, every other character for itself.
inline bool MatchesShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (shape[i]) {
      case '#':
        if (c < '0' || c > '9') return false;
        break;
      case 'A':
        if (c < 'A' || c > 'Z') return false;
        break;
      case '~':
        if (c != '+' && c != '-') return false;
        break;
      case '?':
        break;
      default:
        if (c != shape[i]) return false;
    }
  }
  return true;
}

}  // namespace qortest
