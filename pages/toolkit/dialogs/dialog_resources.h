// The texts and images of the toolkit's dialogs and storage checks, by the moving-boat
// deliverable's ids. The deliverables fill them into their resource modules with
// AddDialogResources; the dialogs read them through the PageResources they are given.
#pragma once

#include <cstdint>

namespace velmora::ui {
class ResourceModule;
}

namespace velmora::pages {

inline constexpr uint32_t kStorageErrorCaption = 6172;    // "Storage Error"
inline constexpr uint32_t kVolatileStorageQuestion = 6227;
inline constexpr uint32_t kNewFolderTitle = 6722;         // "The Name of the New Folder is..."
inline constexpr uint32_t kNameColumn = 6830;
inline constexpr uint32_t kSizeColumn = 6831;
inline constexpr uint32_t kDateColumn = 6832;
inline constexpr uint32_t kFolderTreeImages = 6145;       // four images 17 pixels wide

// Templates (the dialogs' own layouts).
inline constexpr uint32_t kFileOpenTemplate = 6144;
inline constexpr uint32_t kFileSaveTemplate = 6146;
inline constexpr uint32_t kAxisTemplate = 4400;

// Fills the dialogs' strings and the folder tree's images into a deliverable's module.
void AddDialogResources(ui::ResourceModule& module);

}  // namespace velmora::pages
