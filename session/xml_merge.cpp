// The XML merge over tinyxml2: read whole, compare shallowly, copy deeply, replace whole.
#include "session/xml_merge.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/input_file.h"
#include "platform/replacing_file.h"

namespace {

// Preference files are small; a larger one is not read into memory.
constexpr std::size_t kMaxXmlBytes = 16 * 1024 * 1024;

bool Missing(int readError) { return readError == 2 || readError == 3; }

// The first child of `parent` shallow-equal to `node`, or null.
tinyxml2::XMLNode* FirstEqualChild(tinyxml2::XMLNode* parent, const tinyxml2::XMLNode* node) {
  for (tinyxml2::XMLNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
    if (child->ShallowEqual(node)) return child;
  }
  return nullptr;
}

// Finds a carriage return in text or an attribute value, which only a character reference puts
// there: tinyxml2 writes it as it is, and reads it back as a line feed.
struct CarriageReturnFinder : tinyxml2::XMLVisitor {
  bool found = false;

  bool VisitEnter(const tinyxml2::XMLElement&, const tinyxml2::XMLAttribute* attribute) override {
    for (; attribute; attribute = attribute->Next()) Check(attribute->Value());
    return !found;
  }
  bool Visit(const tinyxml2::XMLText& text) override {
    Check(text.Value());
    return !found;
  }
  void Check(const char* value) { found = found || std::strchr(value, '\r') != nullptr; }
};

// Whether `bytes` refer to a character XML never holds ("&#0;", "&#x1F;", a surrogate ...): the
// parser decodes it, and a NUL then cuts its text short, so the file would not be written back
// as it was read.
bool RefersToForbiddenCharacter(std::string_view bytes) {
  for (size_t at = bytes.find("&#"); at != std::string_view::npos; at = bytes.find("&#", at + 2)) {
    size_t pos = at + 2;
    const bool hex = pos < bytes.size() && (bytes[pos] == 'x' || bytes[pos] == 'X');
    if (hex) ++pos;
    std::uint64_t code = 0;
    size_t digits = 0;
    for (; pos < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[pos])); ++pos) {
      const char c = bytes[pos];
      if (!hex && (c < '0' || c > '9')) break;
      const unsigned value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      code = std::min<std::uint64_t>(code * (hex ? 16 : 10) + value, 0x110000);
      ++digits;
    }
    if (digits == 0 || pos >= bytes.size() || bytes[pos] != ';') continue;
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                         (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                         (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) return true;
  }
  return false;
}

int SaveDocument(const tinyxml2::XMLDocument& document, const CWString& path) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  platform::ReplacingFile file;
  int error = file.Open(path, platform::ReplacingFile::kKeepMode);
  if (error == 0) {
    error =
        file.Write(std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
  }
  if (error == 0) error = file.Commit();
  return error == 0 ? 0 : -tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
}

}  // namespace

void CollectMissingXmlNodes(const tinyxml2::XMLNode* node, tinyxml2::XMLNode* parent,
                            std::vector<MissingXmlNode>& missing) {
  if (!node) return;
  tinyxml2::XMLNode* match = FirstEqualChild(parent, node);
  if (!match) {
    missing.emplace_back(parent, node);
    return;
  }
  for (const tinyxml2::XMLNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (tinyxml2::XMLNode* found = FirstEqualChild(match, child)) {
      CollectMissingXmlNodes(child->FirstChild(), found, missing);
    } else {
      missing.emplace_back(match, child);
    }
  }
}

void CloneXmlSubtree(tinyxml2::XMLNode* parent, const tinyxml2::XMLNode* node) {
  parent->InsertEndChild(node->DeepClone(parent->GetDocument()));
}

int MergeXmlFile(const CWString& source, const CWString& target) {
  std::string bytes;
  tinyxml2::XMLDocument sourceDocument;
  if (const int error = platform::ReadWholeFile(source, bytes, kMaxXmlBytes); error != 0) {
    return Missing(error) ? -tinyxml2::XML_ERROR_FILE_NOT_FOUND
                          : -tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
  }
  if (const tinyxml2::XMLError error = sourceDocument.Parse(bytes.data(), bytes.size());
      error != tinyxml2::XML_SUCCESS) {
    return -error;
  }

  tinyxml2::XMLDocument targetDocument;
  const int readError = platform::ReadWholeFile(target, bytes, kMaxXmlBytes);
  if (readError == 0) {
    // The parser stops at a NUL, which XML never holds, even by reference: what follows would
    // be lost.
    if (bytes.find('\0') != std::string::npos || RefersToForbiddenCharacter(bytes)) return 0;
    const tinyxml2::XMLError error = targetDocument.Parse(bytes.data(), bytes.size());
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
      targetDocument.Clear();
    } else if (error != tinyxml2::XML_SUCCESS) {
      return 0;  // not ours to repair
    }
    // Text beside the root is no XML (tinyxml2 puts a DOCTYPE's internal subset there): saved,
    // it would be escaped and gain a line end each time.
    for (const tinyxml2::XMLNode* node = targetDocument.FirstChild(); node;
         node = node->NextSibling()) {
      if (node->ToText()) return 0;
    }
    CarriageReturnFinder finder;
    targetDocument.Accept(&finder);
    if (finder.found) return 0;
  } else if (!Missing(readError)) {
    return 0;
  }

  const tinyxml2::XMLElement* root = sourceDocument.RootElement();
  if (!root) return 0;

  std::vector<MissingXmlNode> missing;
  tinyxml2::XMLNode* targetRoot = nullptr;
  for (tinyxml2::XMLElement* element = targetDocument.FirstChildElement(); element;
       element = element->NextSiblingElement()) {
    if (element->ShallowEqual(root)) {
      targetRoot = element;
      break;
    }
  }
  if (targetRoot) {
    for (const tinyxml2::XMLNode* child = root->FirstChild(); child; child = child->NextSibling()) {
      if (tinyxml2::XMLNode* found = FirstEqualChild(targetRoot, child)) {
        CollectMissingXmlNodes(child->FirstChild(), found, missing);
      } else {
        missing.emplace_back(targetRoot, child);
      }
    }
  } else if (targetDocument.FirstChildElement()) {
    // A second top-level element would make the file no XML document at all.
    Log(1, L"%s: root element differs; not merged.\n", EscapeControls(target));
    return 0;
  } else {
    missing.emplace_back(&targetDocument, root);
  }

  for (const MissingXmlNode& pair : missing) CloneXmlSubtree(pair.first, pair.second);
  return SaveDocument(targetDocument, target);
}
