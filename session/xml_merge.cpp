// The XML merge over tinyxml2: read whole, compare shallowly, copy deeply, replace whole.
#include "session/xml_merge.h"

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

// Why `target` is left as it was, in the log; 0, as nothing failed that the caller can mend.
int LeftAlone(const CWString& target, const wchar_t* why) {
  Log(1, L"%s: %s; not merged.\n", EscapeControls(target), why);
  return 0;
}

// The first child of `parent` shallow-equal to `node`, or null.
tinyxml2::XMLNode* FirstEqualChild(tinyxml2::XMLNode* parent, const tinyxml2::XMLNode* node) {
  for (tinyxml2::XMLNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
    if (child->ShallowEqual(node)) return child;
  }
  return nullptr;
}

// Documents keep every reference as written (no entity processing), and are written back so:
// decoded, a "&#10;" in an attribute would be written as a raw line feed, which a reader takes
// for a blank, "&#13;" in text as a carriage return read back as a line feed, and an undefined
// "&custom;" as "&amp;custom;".
constexpr bool kProcessEntities = false;
constexpr std::string_view kQuoteReference = "&quot;";

// Attribute values are written in double quotes, as read otherwise: one read from single quotes
// gets its double quotes as references. Recursive: the parser refuses elements nested deeper
// than TINYXML2_MAX_ELEMENT_DEPTH.
void QuoteDoubleQuotes(tinyxml2::XMLElement* element) {
  for (; element; element = element->NextSiblingElement()) {
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
      std::string value = attribute->Value();
      size_t at = value.find('"');
      if (at == std::string::npos) continue;
      for (; at != std::string::npos; at = value.find('"', at + kQuoteReference.size())) {
        value.replace(at, 1, kQuoteReference);
      }
      element->SetAttribute(attribute->Name(), value.c_str());
    }
    QuoteDoubleQuotes(element->FirstChildElement());
  }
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
  tinyxml2::XMLDocument sourceDocument(kProcessEntities, tinyxml2::PRESERVE_WHITESPACE);
  if (const int error = platform::ReadWholeFile(source, bytes, kMaxXmlBytes); error != 0) {
    return Missing(error) ? -tinyxml2::XML_ERROR_FILE_NOT_FOUND
                          : -tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
  }
  if (const tinyxml2::XMLError error = sourceDocument.Parse(bytes.data(), bytes.size());
      error != tinyxml2::XML_SUCCESS) {
    return -error;
  }

  tinyxml2::XMLDocument targetDocument(kProcessEntities, tinyxml2::PRESERVE_WHITESPACE);
  const int readError = platform::ReadWholeFile(target, bytes, kMaxXmlBytes);
  if (readError == 0) {
    // The parser stops at a NUL, which XML never holds: what follows would be lost.
    if (bytes.find('\0') != std::string::npos) return LeftAlone(target, L"holds a NUL byte");
    const tinyxml2::XMLError error = targetDocument.Parse(bytes.data(), bytes.size());
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
      targetDocument.Clear();
    } else if (error != tinyxml2::XML_SUCCESS) {
      return LeftAlone(target, L"not XML");  // not ours to repair
    }
    // Text beside the root is no XML (tinyxml2 puts a DOCTYPE's internal subset there): saved,
    // it would be escaped and gain a line end each time.
    for (const tinyxml2::XMLNode* node = targetDocument.FirstChild(); node;
         node = node->NextSibling()) {
      if (node->ToText()) return LeftAlone(target, L"text beside the root element");
    }
  } else if (!Missing(readError)) {
    return LeftAlone(target, L"cannot be read");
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
    return LeftAlone(target, L"root element differs");
  } else {
    missing.emplace_back(&targetDocument, root);
  }

  for (const MissingXmlNode& pair : missing) CloneXmlSubtree(pair.first, pair.second);
  QuoteDoubleQuotes(targetDocument.FirstChildElement());
  const int saved = SaveDocument(targetDocument, target);
  Log(1,
      saved == 0 ? L"%s: the entries it lacked were merged in.\n"
                 : L"%s: could not be saved; not changed.\n",
      EscapeControls(target));
  return saved;
}
