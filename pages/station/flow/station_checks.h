// The checks before a station or an edge of water begins: a configuration is loaded, the data
// folder is valid and has room. Each tells the operator what is wrong (boxes owned by `window`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "pages/toolkit/xml/config_xml.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// False, after telling the operator, when the document holds no configuration.
bool CheckConfigurationLoaded(const ConfigXml& config, Handle32 window);

// Free bytes of the volume that holds a host path; nothing when they cannot be had.
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;
// False when the data folder (a device path) is not valid, or when less is free than ten minutes
// of ensembles take with the configuration's settings (and never less than half a megabyte) and
// the operator does not want to go on.
bool CheckFreeSpace(std::u16string_view dataFolder, const ConfigXml& config, Handle32 window,
                    const FreeSpaceQuery& query = {});

}  // namespace velmora::pages::station
