// Invariants of the browser files the registration edits: the same bytes as a Local State and
// as a mimeTypes.rdf the handler template is merged into.
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/log_write.h"
#include "platform/input_file.h"
#include "session/browser_registration.h"
#include "session/chrome_local_state.h"
#include "session/xml_merge.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

CWString WidePath(const std::filesystem::path& path) { return CWString(Utf8ToWide(path.string())); }

std::string Contents(const CWString& path) {
  std::string bytes;
  FUZZ_CHECK(platform::ReadWholeFile(path, bytes) == 0);
  return bytes;
}

// Number tokens are read as their text, as the edit reads them.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

bool Parse(rapidjson::Document& document, std::string_view text) {
  document.Parse<kParseFlags>(text.data(), text.size());
  return !document.HasParseError();
}

// Each top-level member of an object: its name, and its value's shape and contents as text,
// numbers as written.
struct MemberOutlines {
  std::vector<std::pair<std::string, std::string>> members;
  int depth = 0;

  bool Null() { return Add("n"); }
  bool Bool(bool b) { return Add(b ? "t" : "f"); }
  bool Int(int i) { return Add("i" + std::to_string(i)); }
  bool Uint(unsigned u) { return Add("u" + std::to_string(u)); }
  bool Int64(std::int64_t i) { return Add("I" + std::to_string(i)); }
  bool Uint64(std::uint64_t u) { return Add("U" + std::to_string(u)); }
  bool Double(double) { return Add("d"); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return Add("r" + std::string(s, n));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return Add("s" + std::to_string(n) + ":" + std::string(s, n));
  }
  bool StartObject() { return ++depth == 1 || Add("{"); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) {
    if (depth > 1) return String(s, n, copy);
    members.emplace_back(std::string(s, n), std::string());
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return --depth == 0 || Add("}"); }
  bool StartArray() {
    ++depth;
    return Add("[");
  }
  bool EndArray(rapidjson::SizeType) {
    --depth;
    return Add("]");
  }
  bool Add(const std::string& token) {
    if (!members.empty()) members.back().second += token + ",";
    return true;
  }
};

bool Outline(std::string_view text, MemberOutlines& outlines) {
  rapidjson::MemoryStream memory(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
  rapidjson::Reader reader;
  return !reader.Parse<kParseFlags>(stream, outlines).IsError();
}

// An edit writes an object whose qor12 scheme is not excluded and which keeps every member of
// the original in its place, all but the handler settings alike, number tokens as written; a
// second edit finds nothing to do. A file the edit leaves alone stays as it was.
void CheckLocalState(std::string_view bytes) {
  const CWString path = WidePath(ScratchFolder::Write("Local State", bytes));
  std::string output;
  bool changed = true;
  FUZZ_CHECK(EditLocalState(path, output, changed) == 0);
  FUZZ_CHECK(Contents(path) == bytes);
  if (!changed) {
    FUZZ_CHECK(output.empty());
    return;
  }
  FUZZ_CHECK(WriteLocalState(path, output) == 0);
  FUZZ_CHECK(Contents(path) == output);

  rapidjson::Document after;
  FUZZ_CHECK(Parse(after, output) && after.IsObject() && after.HasMember("protocol_handler"));
  const rapidjson::Value& handler = after["protocol_handler"];
  FUZZ_CHECK(handler.IsObject() && handler.HasMember("excluded_schemes"));
  const rapidjson::Value& schemes = handler["excluded_schemes"];
  FUZZ_CHECK(schemes.IsObject() && schemes.HasMember("qor12") && schemes["qor12"].IsFalse());

  MemberOutlines before;
  const std::string_view text = bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  if (Outline(text, before)) {
    MemberOutlines kept;
    FUZZ_CHECK(Outline(output, kept) && kept.members.size() >= before.members.size());
    bool handlerSeen = false;
    for (size_t i = 0; i < before.members.size(); ++i) {
      FUZZ_CHECK(kept.members[i].first == before.members[i].first);
      // Only the first member of that name is the one edited.
      if (!handlerSeen && kept.members[i].first == "protocol_handler") {
        handlerSeen = true;
      } else {
        FUZZ_CHECK(kept.members[i].second == before.members[i].second);
      }
    }
  }

  FUZZ_CHECK(EditLocalState(path, output, changed) == 0);
  FUZZ_CHECK(!changed);
}

// The handler template, written once.
const CWString& TemplatePath() {
  static const CWString path =
      WidePath(ScratchFolder::Write("template.xml", kFirefoxHandlerTemplate));
  return path;
}

// An attribute value with its double-quote references as quotes: a value read from single
// quotes is written with its quotes so.
std::string QuotesDecoded(std::string value) {
  for (size_t at = value.find("&quot;"); at != std::string::npos; at = value.find("&quot;", at)) {
    value.replace(at, 6, "\"");
  }
  return value;
}

// Shallow equality with references compared as written, but for double quotes.
bool SameNode(const tinyxml2::XMLNode* a, const tinyxml2::XMLNode* b) {
  const tinyxml2::XMLElement* x = a->ToElement();
  const tinyxml2::XMLElement* y = b->ToElement();
  if (!x || !y) return a->ShallowEqual(b);
  if (std::string_view(x->Name()) != y->Name()) return false;
  const tinyxml2::XMLAttribute* p = x->FirstAttribute();
  const tinyxml2::XMLAttribute* q = y->FirstAttribute();
  for (; p && q; p = p->Next(), q = q->Next()) {
    if (std::string_view(p->Name()) != q->Name() ||
        QuotesDecoded(p->Value()) != QuotesDecoded(q->Value())) {
      return false;
    }
  }
  return !p && !q;
}

// Whether every node below `before` stands at the same place below `after`, as written (a merge
// only appends). Recursive: the parser refuses deeper nesting than its limit.
bool KeptIn(const tinyxml2::XMLNode* before, const tinyxml2::XMLNode* after) {
  const tinyxml2::XMLNode* kept = after->FirstChild();
  for (const tinyxml2::XMLNode* node = before->FirstChild(); node; node = node->NextSibling()) {
    if (!kept || !SameNode(node, kept) || !KeptIn(node, kept)) return false;
    kept = kept->NextSibling();
  }
  return true;
}

// A merge succeeds, leaves the file alone or writes XML that keeps everything the file held,
// every reference as written, and a second merge changes nothing.
void CheckMimeTypes(std::string_view bytes) {
  const CWString path = WidePath(ScratchFolder::Write("mimeTypes.rdf", bytes));
  FUZZ_CHECK(MergeXmlFile(TemplatePath(), path) == 0);
  const std::string merged = Contents(path);
  if (merged != bytes) {
    tinyxml2::XMLDocument document;
    FUZZ_CHECK(document.Parse(merged.data(), merged.size()) == tinyxml2::XML_SUCCESS);
    tinyxml2::XMLDocument before(false, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLDocument after(false, tinyxml2::PRESERVE_WHITESPACE);
    after.Parse(merged.data(), merged.size());
    if (before.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS) {
      FUZZ_CHECK(KeptIn(&before, &after));
    }
  }
  FUZZ_CHECK(MergeXmlFile(TemplatePath(), path) == 0);
  FUZZ_CHECK(Contents(path) == merged);
}

}  // namespace

void FuzzBrowserFiles(const std::uint8_t* data, std::size_t size) {
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLocalState(bytes);
  CheckMimeTypes(bytes);
  g_LogWrite.level = level;
}
