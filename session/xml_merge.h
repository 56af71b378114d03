// Merging the nodes of one XML file into another: what the target lacks of the source's root
// element is copied in, everything already there is kept.
#pragma once

#include <tinyxml2.h>

#include <utility>
#include <vector>

#include "foundation/wide_string.h"

// A source node to copy and the target node that receives it as its last child.
using MissingXmlNode = std::pair<tinyxml2::XMLNode*, const tinyxml2::XMLNode*>;

// Merges the first root element of `source` into `target` and saves the target through a
// replacing file (its mode kept, indented output, every entity and character reference as it
// was written, attribute values in double quotes). A missing or empty target becomes the
// source's root alone. What became of the target is logged; one holding another root element
// is left as it was. 0, or a negated tinyxml2 error: the source's when it cannot be read or
// parsed, -4 when the target cannot be saved; a target that cannot be read or parsed otherwise
// is left alone with 0.
int MergeXmlFile(const CWString& source, const CWString& target);

// Adds to `missing` what `parent` lacks of `node` and of the first child at each level below
// it, comparing with tinyxml2's shallow equality; nothing for a null `node`.
void CollectMissingXmlNodes(const tinyxml2::XMLNode* node, tinyxml2::XMLNode* parent,
                            std::vector<MissingXmlNode>& missing);

// Appends a deep copy of `node` to `parent`, in `parent`'s document.
void CloneXmlSubtree(tinyxml2::XMLNode* parent, const tinyxml2::XMLNode* node);
