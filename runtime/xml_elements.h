// Finding child elements of an XML document by a name whose ASCII case does not matter.
#pragma once

#include <tinyxml2.h>

#include <string_view>
#include <vector>

// True when the two UTF-8 texts are equal, ASCII letters compared without case.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// The first child element of `element` named `name` (ASCII case ignored), or null; null for a
// null `element`.
tinyxml2::XMLElement* FirstChildElementNoCase(tinyxml2::XMLElement* element, std::string_view name);

// Every child element of `element` so named, in document order; empty for a null `element`.
std::vector<tinyxml2::XMLElement*> ChildElementsNoCase(tinyxml2::XMLElement* element,
                                                       std::string_view name);
