// The configuration helpers (framework/configxml/xml_helpers.h) under the pages' names.
#pragma once

#include "framework/configxml/xml_helpers.h"

namespace velmora::pages {

using config::XmlDocument;

using config::ClearXMLDocument;
using config::GetSetupXMLPath;
using config::GetXMLKeyCount;
using config::GetXMLKeyName;
using config::GetXMLNodeByPath;
using config::GetXMLNodeValue;
using config::GetXMLValue;
using config::IsXMLDocEmpty;
using config::LoadXMLFile;
using config::LoadXMLFileSafely;
using config::LoadXMLSubtree;
using config::ReplaceXMLDocument;
using config::SaveXML;
using config::SetXMLCommand;
using config::SetXMLValue;

}  // namespace velmora::pages
