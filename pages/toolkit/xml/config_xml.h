// The typed configuration access (framework/configxml/config_xml.h) under the pages' names.
#pragma once

#include "framework/configxml/config_xml.h"
#include "pages/toolkit/xml/xml_helpers.h"

namespace velmora::pages {

using config::ConfigXml;
using config::SetupXmlPath;

}  // namespace velmora::pages
