// Test helper: points the global log writer at a fresh file for one scope, at verbose level
// and without prefix, and reads back what was logged.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/log_write.h"
#include "platform/text.h"

namespace qortest {

class LogCapture {
 public:
  // `file` must lie in a folder that exists; it is replaced.
  explicit LogCapture(const std::string& file) : saved_(g_LogWrite), file_(file) {
    std::remove(file.c_str());
    g_LogWrite.path = CWString(platform::DecodeUtf8(file));
    g_LogWrite.level = 10;
    g_LogWrite.prefix.clear();
  }
  ~LogCapture() { g_LogWrite = saved_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged so far, decoded from UTF-16LE, with CR removed; then forgotten.
  std::wstring Take() {
    std::wstring text;
    if (std::FILE* in = std::fopen(file_.c_str(), "rb")) {
      std::u16string units;
      int low;
      while ((low = std::fgetc(in)) != EOF) {
        const int high = std::fgetc(in);
        units.push_back(static_cast<char16_t>(low | ((high == EOF ? 0 : high) << 8)));
      }
      std::fclose(in);
      for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
          c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (c != U'\r') text.push_back(static_cast<wchar_t>(c));
      }
    }
    std::remove(file_.c_str());
    return text;
  }

 private:
  LogWrite saved_;
  std::string file_;
};

}  // namespace qortest
