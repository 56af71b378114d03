// Failures injected into file operations by tests through QOR_TEST_FILE_FAULTS, so that roads
// Linux never takes on its own (a file in use, a refused rename) can be driven; a build without
// test hooks carries none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The operations a rule can name.
inline constexpr std::wstring_view kFaultRemove = L"remove";  // RemoveFile
inline constexpr std::wstring_view kFaultRename = L"rename";  // RenameNoReplace, RenameOver: source
inline constexpr std::wstring_view kFaultRmdir = L"rmdir";    // RemoveEmptyFolder
// Writes to a file, or to any file below a folder, that a rule names (FileWriter, ReplacingFile):
// half of each write's bytes are written, then it fails; with "@bytes", the writes under the
// rule succeed for that many bytes in all (counted across files, for the process), then fail.
inline constexpr std::wstring_view kFaultWrite = L"write";
// FileWriter::CreatePrivate, by the target's folder (ending in "/"): no file can be made there.
inline constexpr std::wstring_view kFaultCreate = L"create";
// ReplacingFile::Commit, by the target: the rename over the target fails.
inline constexpr std::wstring_view kFaultReplace = L"replace";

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

// An injected write failure: `allowed` of the write's bytes are written first.
struct WriteFault {
  std::size_t allowed = 0;
  int code = 0;
};

// The write failure for `size` bytes written to the file `path` gives (asked for only when
// rules are set), counting them against an "@bytes" rule's budget; nothing when no "write" rule
// names the file or a folder above it, or its budget still covers them.
std::optional<WriteFault> TakeWriteFault(const std::function<std::wstring()>& path,
                                         std::size_t size);

}  // namespace platform
