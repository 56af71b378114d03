// Invariants of text files and INI stores: both line readers on any bytes, and a store read,
// saved and read again.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ini_storage.h"
#include "foundation/log_write.h"
#include "foundation/text_file.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

// How much of a store is compared: sections, and keys in all. Lookups go through the store's
// index; listing a section's names walks its lines, and the sections compared are told apart
// one by one, so their number is bounded.
struct ViewBudget {
  bool exact;
  size_t sections;
  size_t values;
};
constexpr ViewBudget kExactView = {true, 256, 1024};
constexpr ViewBudget kCaselessView = {false, 256, 1024};

CWString WidePath(const std::filesystem::path& path) { return CWString(Utf8ToWide(path.string())); }

size_t MarkLength(TextEncoding encoding) {
  switch (encoding) {
    case TEXT_ENCODING_UTF8:
      return 3;
    case TEXT_ENCODING_UTF16_BE:
    case TEXT_ENCODING_UTF16_LE:
      return 2;
    case TEXT_ENCODING_NARROW:
      break;
  }
  return 0;
}

// The narrow reader gives every byte after the mark except the line ends; the wide reader gives
// no more characters than there are bytes, and for unmarked text what the narrow lines convert to.
void CheckReaders(const CWString& path, const std::string& bytes) {
  CTextFileRead narrow(path);
  FUZZ_CHECK(narrow.IsOpen());
  std::string line;
  std::string narrowText;
  CWString converted;
  while (narrow.ReadLine(line)) {
    narrowText += line;
    converted += CTextFileBase::CharToWide(line);
  }
  std::string expected = bytes.substr(std::min(bytes.size(), MarkLength(narrow.GetEncoding())));
  std::erase_if(expected, [](char c) { return c == '\r' || c == '\n'; });
  FUZZ_CHECK(narrowText == expected);
  FUZZ_CHECK(converted.size() <= narrowText.size());

  CTextFileRead wide(path);
  FUZZ_CHECK(wide.IsOpen() && wide.GetEncoding() == narrow.GetEncoding());
  CWString wideLine;
  CWString wideText;
  while (wide.ReadLine(wideLine)) wideText += wideLine;
  FUZZ_CHECK(wideText.size() <= bytes.size());
  if (wide.GetEncoding() == TEXT_ENCODING_NARROW) FUZZ_CHECK(wideText == converted);
}

// What a store shows through its enumerations and reads.
struct StoreView {
  TextEncoding encoding = TEXT_ENCODING_NARROW;
  std::vector<CWString> sections;
  std::vector<std::vector<CWString>> names;  // per compared section
  std::vector<CWString> values;              // each compared key's, or a marker for a skipped one
  std::vector<int> numbers;                  // each compared key's decimal and hexadecimal reads

  bool operator==(const StoreView&) const = default;
};

StoreView View(IniStorage& store, const ViewBudget& budget) {
  store.SetExactCompare(budget.exact);
  StoreView view;
  store.EnumSections(view.sections);
  view.encoding = store.GetEncoding();
  std::vector<CWString> compared = {CWString()};
  for (const CWString& section : view.sections) {
    if (compared.size() == budget.sections) break;
    if (std::find(compared.begin(), compared.end(), section) == compared.end()) {
      compared.push_back(section);
    }
  }
  size_t valuesLeft = budget.values;
  for (const CWString& section : compared) {
    // An empty name would keep the current section; the first lines are asked for directly.
    store.OpenSection(section);
    std::vector<CWString>& names = view.names.emplace_back();
    store.EnumValueNames(names, CWString());
    for (const CWString& name : names) {
      if (valuesLeft == 0) break;
      --valuesLeft;
      store.SetValueName(name);
      CWString value;
      store.ReadString(value, L"(missing)", CWString(), CWString());
      // A value holding U+0000 is left out of the comparison.
      view.values.push_back(value.find(L'\0') == CWString::npos ? value : CWString(L"(NUL)"));
      view.numbers.push_back(store.ReadInt(CWString(), CWString(), -1));
      view.numbers.push_back(store.ReadHex(CWString(), CWString(), -1));
    }
  }
  return view;
}

void CheckRoundTrip(const CWString& path) {
  IniStorage first;
  first.Open(path);
  FUZZ_CHECK(first.Load());
  const StoreView before = View(first, kExactView);
  const StoreView caseless = View(first, kCaselessView);
  const CWString saved = WidePath(ScratchFolder::Path() / "saved.ini");
  FUZZ_CHECK(first.SaveAs(saved));

  IniStorage second;
  second.Open(saved);
  FUZZ_CHECK(second.Load());
  FUZZ_CHECK(View(second, kExactView) == before);
  FUZZ_CHECK(View(second, kCaselessView) == caseless);
}

}  // namespace

void FuzzTextIni(const std::uint8_t* data, std::size_t size) {
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const CWString path = WidePath(ScratchFolder::Write("text.ini", bytes));
  CheckReaders(path, bytes);
  CheckRoundTrip(path);
  g_LogWrite.level = level;
}
