// Failures injected into file operations by tests through QOR_TEST_FILE_FAULTS, so that roads
// Linux never takes on its own (a file in use, a refused rename) can be driven; a build without
// test hooks carries none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The operations a rule can name.
inline constexpr std::wstring_view kFaultRemove = L"remove";  // RemoveFile
inline constexpr std::wstring_view kFaultRename = L"rename";  // RenameNoReplace, by its source
inline constexpr std::wstring_view kFaultRmdir = L"rmdir";    // RemoveEmptyFolder

// One rule: `op` on exactly `path` fails with `code`; `atBytes` is set by the "code@bytes" form,
// for operations that fail after writing that many bytes.
struct FileFault {
  std::wstring op;
  int code = 0;
  std::optional<std::uint64_t> atBytes;
  std::wstring path;
};

// The rules of `text`: ";"-separated "op:code:path" or "op:code@bytes:path" (the path is the
// rest, ":" included). A rule without an op or path, or whose code is not a decimal number from
// 1 to 999999999 (or whose bytes are not decimal), is skipped.
std::vector<FileFault> ParseFileFaults(std::wstring_view text);

// The first rule of QOR_TEST_FILE_FAULTS, read afresh at each call, for `op` on `path`
// (compared as written); nothing when none matches or in a build without test hooks.
std::optional<FileFault> FindFileFault(std::wstring_view op, std::wstring_view path);

}  // namespace platform
