// The extraction stop that tests ask for through the environment.
#include "runtime/extract_pause.h"

#include <chrono>
#include <thread>

#include "foundation/decimal_int.h"
#include "platform/file_writer.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

std::optional<ExtractPause> ExtractPause::FromEnvironment() {
  const auto hook = platform::TestHook(platform::kHookPause);
  if (!hook || !hook->starts_with(L"extract:")) return std::nullopt;
  // Skips the 8 characters of "extract:".
  const std::wstring rest = hook->substr(8);
  const size_t entryEnd = rest.find(L':');
  // Two more colons are needed: the entry name cannot hold a ":", but the marker can, since it
  // takes the whole rest; "extract:lib/a.so:4096:/tmp/m" gives "lib/a.so", 4096 and "/tmp/m".
  const size_t bytesEnd = entryEnd == std::wstring::npos ? entryEnd : rest.find(L':', entryEnd + 1);
  if (bytesEnd == std::wstring::npos) return std::nullopt;
  ExtractPause pause;
  // UTF-8, to compare with the zip entry's stored name.
  pause.entry = platform::EncodeUtf8(rest.substr(0, entryEnd));
  const std::wstring bytes = rest.substr(entryEnd + 1, bytesEnd - entryEnd - 1);
  pause.atEnd = bytes == L"end";
  if (!pause.atEnd) pause.bytes = ReadDecimalInt(bytes);
  pause.marker = rest.substr(bytesEnd + 1);
  return pause;
}

void ExtractPause::Stop() const {
  int error = 0;
  // The open's error is not checked; the loop then sleeps until the process is killed.
  platform::FileWriter::Open(marker, platform::FileWriter::Mode::Truncate, error);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
