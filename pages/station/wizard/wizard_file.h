// The file page of the site wizard without its window: the path the operator browsed to, with the
// questions it asks on the way, and the check of SaveData.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pages/station/records/wizard_data.h"
#include "pages/station/wizard/wizard_pages_model.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// What the save dialog's choice (folder and name joined) makes of the page's path: ".xml" added
// unless the name ends with it in any case; for a path in a store's root the root-folder question
// (No keeps the old path); the folders made (a failure is told and keeps the old path); for an
// existing file the replace question (No keeps the old path). Returns the page's new path.
std::u16string AcceptBrowsedPath(const PageResources& resources, Handle32 owner, std::u16string_view chosen,
                                 const std::u16string& old);

std::optional<SWizardMessage> SaveFile(const std::u16string& path, S_WIZARD_DATA& data, const PageResources& resources);

}  // namespace velmora::pages::station
