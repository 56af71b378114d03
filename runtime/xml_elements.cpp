// Child element look-ups by case-insensitive name.
#include "runtime/xml_elements.h"

namespace {

// Only A to Z are folded; bytes of UTF-8 sequences compare exactly, so non-ASCII letters must
// match in case.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  // Lengths are compared first so the loop below stays in bounds: "Files" matches "files", "File"
  // does not.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

tinyxml2::XMLElement* FirstChildElementNoCase(tinyxml2::XMLElement* element,
                                              std::string_view name) {
  if (element == nullptr) return nullptr;
  // Only direct children are walked, never deeper descendants.
  for (tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (EqualsAsciiNoCase(child->Name(), name)) return child;
  }
  return nullptr;
}

std::vector<tinyxml2::XMLElement*> ChildElementsNoCase(tinyxml2::XMLElement* element,
                                                       std::string_view name) {
  std::vector<tinyxml2::XMLElement*> children;
  if (element == nullptr) return children;
  for (tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    // Every match is kept, in document order, duplicates included.
    if (EqualsAsciiNoCase(child->Name(), name)) children.push_back(child);
  }
  return children;
}
