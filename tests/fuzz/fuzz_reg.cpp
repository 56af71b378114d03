// Invariants of the hive text: what a parse keeps (comments too) writes back and reads back
// alike, the writer's text is a fixed point, and a malformed line is reported by number and fixed
// reason.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/registry_format.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

using platform::registry::HiveKey;
using platform::registry::ParsedHive;
using platform::registry::ParseHive;
using platform::registry::WriteHive;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n";
constexpr const char* kReasons[] = {"bad hex list",        "bad key line",       "bad value line",
                                    "key too deep",        "missing header",     "not UTF-8",
                                    "unfinished hex list", "value outside a key"};

// Every key, name, case, type, byte, comment and order; without a call per level.
bool SameTree(const HiveKey& left, const HiveKey& right) {
  std::vector<std::pair<const HiveKey*, const HiveKey*>> pending{{&left, &right}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->name != b->name || a->values.size() != b->values.size() ||
        a->subkeys.size() != b->subkeys.size() || a->comments != b->comments ||
        a->trailingComments != b->trailingComments) {
      return false;
    }
    for (size_t i = 0; i < a->values.size(); ++i) {
      const auto& x = a->values[i];
      const auto& y = b->values[i];
      if (x.name != y.name || x.type != y.type || x.bytes != y.bytes || x.comments != y.comments) {
        return false;
      }
    }
    for (auto i = a->subkeys.begin(), j = b->subkeys.begin(); i != a->subkeys.end(); ++i, ++j) {
      if (i->first != j->first) return false;
      pending.emplace_back(i->second.get(), j->second.get());
    }
  }
  return true;
}

void CheckProblem(const ParsedHive& parsed, std::string_view text) {
  if (!parsed.problem) return;
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK(parsed.problem->line >= 1 && static_cast<size_t>(parsed.problem->line) <= lines);
  bool fixed = false;
  for (const char* reason : kReasons) fixed |= parsed.problem->reason == std::string_view(reason);
  FUZZ_CHECK(fixed);
  const char* reason = parsed.problem->reason;
  FUZZ_CHECK(reason < text.data() || reason >= text.data() + text.size());
}

}  // namespace

void FuzzReg(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The first byte: whether the header line comes first, and which root the key lines name.
  const std::uint8_t flags = data[0];
  const std::wstring_view rootName =
      (flags & 2) != 0 ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
  std::string text((flags & 1) != 0 ? kHeader : std::string_view());
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  const ParsedHive first = ParseHive(text, rootName);
  FUZZ_CHECK(first.root != nullptr);
  CheckProblem(first, text);
  const std::string written = WriteHive(*first.root, rootName);
  const ParsedHive second = ParseHive(written, rootName);
  FUZZ_CHECK(!second.problem && second.root != nullptr);
  FUZZ_CHECK(SameTree(*first.root, *second.root));
  FUZZ_CHECK(WriteHive(*second.root, rootName) == written);
}
