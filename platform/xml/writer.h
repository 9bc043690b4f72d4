// The XML text of a node tree (internal to the XML layer).
#pragma once

#include <string>

#include "platform/xml/node_data.h"

namespace velmora::xml {

// The children of `root` as UTF-8 XML text, written so that a text reads back as it is.
std::string Serialize(const NodeData& root);

}  // namespace velmora::xml
