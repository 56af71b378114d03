// The fault rules of QOR_TEST_FILE_FAULTS: parsed at each look-up, so a test may change them
// between calls.
#include "platform/file_faults.h"

#include "platform/test_hooks.h"

namespace platform {
namespace {

// A decimal number of 1 to `maxDigits` digits, else nothing.
std::optional<std::uint64_t> Decimal(std::wstring_view text, size_t maxDigits) {
  // The digit limit keeps the value in range: 9 digits fit an int code, and 19 digits stay below
  // 2^64.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

// A rule is op:code[@bytes]:path, so "read:5@100:/tmp/f" gives op "read", code 5, atBytes 100 and
// path "/tmp/f". Only the first two colons split the rule, so the path may contain colons. An
// empty op, a missing second colon, an empty path, a code that is not a number, and code 0 are all
// rejected.
std::optional<FileFault> ParseRule(std::wstring_view rule) {
  const size_t first = rule.find(L':');
  if (first == 0 || first == std::wstring_view::npos) return std::nullopt;
  const size_t second = rule.find(L':', first + 1);
  if (second == std::wstring_view::npos || second + 1 == rule.size()) return std::nullopt;
  std::wstring_view codeText = rule.substr(first + 1, second - first - 1);
  FileFault fault;
  if (const size_t at = codeText.find(L'@'); at != std::wstring_view::npos) {
    fault.atBytes = Decimal(codeText.substr(at + 1), 19);
    if (!fault.atBytes) return std::nullopt;
    codeText = codeText.substr(0, at);
  }
  const auto code = Decimal(codeText, 9);
  if (!code || *code == 0) return std::nullopt;
  fault.op = rule.substr(0, first);
  fault.code = static_cast<int>(*code);
  fault.path = rule.substr(second + 1);
  return fault;
}

}  // namespace

// Rules are separated by ';'. A rule that does not parse, an empty piece and a trailing ';' are
// skipped without error.
std::vector<FileFault> ParseFileFaults(std::wstring_view text) {
  std::vector<FileFault> faults;
  while (!text.empty()) {
    const size_t end = text.find(L';');
    if (auto fault = ParseRule(text.substr(0, end))) faults.push_back(std::move(*fault));
    if (end == std::wstring_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return faults;
}

// The first rule whose op and path both match exactly, including case, wins. The hook is read and
// parsed again at every call.
std::optional<FileFault> FindFileFault(std::wstring_view op, std::wstring_view path) {
  const auto rules = TestHook(kHookFileFaults);
  if (!rules) return std::nullopt;
  for (FileFault& fault : ParseFileFaults(*rules)) {
    if (fault.op == op && fault.path == path) return std::move(fault);
  }
  return std::nullopt;
}

}  // namespace platform
