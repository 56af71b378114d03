// Local State through RapidJSON: parsed whole, edited in place, pretty-printed into a
// replacing file, every number token as the browser wrote it.
#include "session/chrome_local_state.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "foundation/apath.h"
#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"
#include "platform/input_file.h"
#include "platform/replacing_file.h"

namespace {

// Chrome's Local State stays far below this.
constexpr std::size_t kMaxLocalStateBytes = 64 * 1024 * 1024;
// What the read of a longer file gives.
constexpr int kTooLarge = 8;
// The parser keeps nesting on a heap stack rather than the call stack, and hands each number
// over as its text: read as a double, 1e-400 or a 30-digit integer would be written back as
// another number.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// The writer recurses once per level; Chrome itself reads no deeper than 200.
constexpr std::size_t kMaxNesting = 512;

// Whether objects and arrays in well-formed JSON text nest deeper than `limit`.
bool NestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The texts of the number tokens, each a string in the document's own memory that no other
// value points to: the writer tells them from strings by address.
using NumberTexts = std::unordered_set<const char*>;

// Builds the document from the reader's events, each number as a string kept in NumberTexts.
struct DocumentBuilder {
  rapidjson::Document& document;
  NumberTexts& numbers;

  bool Null() { return document.Null(); }
  bool Bool(bool b) { return document.Bool(b); }
  bool Int(int i) { return document.Int(i); }
  bool Uint(unsigned u) { return document.Uint(u); }
  bool Int64(std::int64_t i) { return document.Int64(i); }
  bool Uint64(std::uint64_t u) { return document.Uint64(u); }
  bool Double(double d) { return document.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    char* kept = static_cast<char*>(document.GetAllocator().Malloc(length + 1u));
    std::memcpy(kept, text, length);
    kept[length] = '\0';
    numbers.insert(kept);
    return document.String(kept, length, false);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document.String(text, length, copy);
  }
  bool StartObject() { return document.StartObject(); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return document.Key(text, length, copy);
  }
  bool EndObject(rapidjson::SizeType count) { return document.EndObject(count); }
  bool StartArray() { return document.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return document.EndArray(count); }
};

rapidjson::ParseResult ParseKeepingNumbers(std::string_view text, rapidjson::Document& document,
                                           NumberTexts& numbers) {
  rapidjson::ParseResult result;
  auto parse = [&](rapidjson::Document&) {
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    DocumentBuilder builder{document, numbers};
    rapidjson::Reader reader;
    result = reader.Parse<kParseFlags>(stream, builder);
    return !result.IsError();
  };
  document.Populate(parse);
  return result;
}

// The pretty writer, writing the kept number texts back as numbers.
class NumberKeepingWriter : public rapidjson::PrettyWriter<rapidjson::StringBuffer> {
 public:
  NumberKeepingWriter(rapidjson::StringBuffer& buffer, const NumberTexts& numbers)
      : PrettyWriter(buffer), numbers_(numbers) {}

  bool String(const char* text, rapidjson::SizeType length, bool copy = false) {
    if (numbers_.contains(text)) return RawValue(text, length, rapidjson::kNumberType);
    return PrettyWriter::String(text, length, copy);
  }

 private:
  const NumberTexts& numbers_;
};

CWString ParseMessage(const rapidjson::ParseResult& result) {
  const bool unknown = result.Code() == rapidjson::kParseErrorTermination ||
                       result.Code() == rapidjson::kParseErrorUnspecificSyntaxError;
  CWString message(unknown ? L"Unknown error while parsing JSON text."
                           : L"JSON text is not formatted properly.");
  message.AppendFormat(L" Error located at character position %d.",
                       static_cast<int>(result.Offset()));
  return message;
}

// The object member `name` of `object`, added empty when missing; null, logged, when the
// member is there but no object.
rapidjson::Value* ObjectMember(rapidjson::Value& object, const char* name,
                               rapidjson::Document::AllocatorType& allocator, const CWString& path,
                               bool& changed) {
  auto member = object.FindMember(name);
  if (member == object.MemberEnd()) {
    object.AddMember(rapidjson::StringRef(name), rapidjson::Value(rapidjson::kObjectType),
                     allocator);
    changed = true;
    return &object[name];
  }
  if (!member->value.IsObject()) {
    Log(1, L"%s: %s is not a JSON object; not changed.\r\n", EscapeControls(path),
        CWString(Utf8ToWide(name)));
    return nullptr;
  }
  return &member->value;
}

}  // namespace

void GetChromeLocalStatePath(std::vector<ChromeStateFile>& out) {
  out.clear();
  APath folder;
  if (g_SystemProperties.GetFolder(L"AppDataFolder", folder) <= 0) return;
  for (const bool chromium : {false, true}) {
    APath path = folder;
    path.AppendComponents(chromium ? L"chromium" : L"google-chrome");
    path.fileName = L"Local State";
    out.push_back({path.GetFullPath(), chromium});
  }
}

int EditLocalState(const CWString& path, std::string& output, bool& changed) {
  changed = false;
  output.clear();
  std::string bytes;
  if (const int error = platform::ReadWholeFile(path, bytes, kMaxLocalStateBytes); error != 0) {
    return error;
  }
  const size_t skip = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  rapidjson::Document document;
  NumberTexts numbers;
  if (const rapidjson::ParseResult result =
          ParseKeepingNumbers(std::string_view(bytes).substr(skip), document, numbers);
      result.IsError()) {
    if (result.Code() != rapidjson::kParseErrorDocumentEmpty) {
      Log(1, L"%s: %s\n", EscapeControls(path), ParseMessage(result));
      return 0;
    }
    document.SetObject();
  }
  if (NestedDeeperThan(std::string_view(bytes).substr(skip), kMaxNesting)) {
    Log(1, L"%s: JSON nested deeper than %d levels; not changed.\r\n", EscapeControls(path),
        static_cast<int>(kMaxNesting));
    return 0;
  }
  if (!document.IsObject()) {
    Log(1, L"%s: %s is not a JSON object; not changed.\r\n", EscapeControls(path), L"root");
    return 0;
  }

  auto& allocator = document.GetAllocator();
  bool edited = false;
  rapidjson::Value* handler = ObjectMember(document, "protocol_handler", allocator, path, edited);
  if (!handler) return 0;
  rapidjson::Value* excluded = ObjectMember(*handler, "excluded_schemes", allocator, path, edited);
  if (!excluded) return 0;
  auto scheme = excluded->FindMember("qor12");
  if (scheme == excluded->MemberEnd()) {
    excluded->AddMember("qor12", false, allocator);
    edited = true;
  } else if (!scheme->value.IsFalse()) {
    scheme->value.SetBool(false);
    edited = true;
  }
  if (!edited) return 0;

  rapidjson::StringBuffer buffer;
  NumberKeepingWriter writer(buffer, numbers);
  if (!document.Accept(writer)) {
    Log(1, L"%s: was not output correctly.\r\n", EscapeControls(path));
    return 0;
  }
  output.assign(buffer.GetString(), buffer.GetSize());
  changed = true;
  return 0;
}

CWString LocalStateReadFailure(int error) {
  if (error != kTooLarge) return ErrorCodeText(error);
  CWString text;
  return text.Format(L"larger than %d bytes", static_cast<int>(kMaxLocalStateBytes));
}

int WriteLocalState(const CWString& path, const std::string& output) {
  platform::ReplacingFile file;
  int error = file.Open(path, platform::ReplacingFile::kKeepMode);
  if (error == 0) error = file.Write(output);
  if (error == 0) error = file.Commit();
  if (error != 0) {
    Log(1, L"%s: Unable to open file. Error %d: %s\r\n", EscapeControls(path), error,
        FormatLastError(error));
    return error;
  }
  Log(1, L"%s: Updated URL protocl state.\r\n", EscapeControls(path));
  return 0;
}
