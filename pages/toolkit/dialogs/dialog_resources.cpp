#include "pages/toolkit/dialogs/dialog_resources.h"

#include "pages/toolkit/foundation/page_resources.h"
#include "platform/ui/resources.h"

// The images are built into this library; their initialiser must be named outside any namespace.
static void InitDialogImages() { Q_INIT_RESOURCE(dialog_images); }

namespace velmora::pages {

void AddDialogResources(ui::ResourceModule& module) {
    module.SetStrings({
        {kStorageErrorCaption, u"Storage Error"},
        // "the battery": whatever the handheld is, it is its battery that keeps main memory.
        {kVolatileStorageQuestion,
         u"You have selected to store your data in non-persistant storage.\nThis can result in LOSS OF DATA if the "
         u"battery loses charge!!\nDo you wish to proceed?"},
        {kNewFolderTitle, u"The Name of the New Folder is..."},
        {kNameColumn, u"Name"},
        {kSizeColumn, u"Size"},
        {kDateColumn, u"Date"},
    });
    InitDialogImages();
    LoadImages(module, QStringLiteral(":/PagesDialogs/images"));
}

}  // namespace velmora::pages
