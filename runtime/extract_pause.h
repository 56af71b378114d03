// A test's stop in the middle of an extraction, so that a kill can be placed exactly:
// QOR_TEST_PAUSE=extract:<entry>:<bytes|end>:<marker> (test-hook builds only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ExtractPause {
  std::string entry;       // the zip entry's name as stored
  std::int64_t bytes = 0;  // stop once this many of its bytes are written...
  bool atEnd = false;      // ...or once all are, before the file is named
  std::wstring marker;     // created when the extraction stops

  // The pause the environment asks for; nothing without one, or in a build without test hooks.
  static std::optional<ExtractPause> FromEnvironment();

  // Creates the marker and waits to be killed.
  [[noreturn]] void Stop() const;
};
