// The resources the toolkit uses, handed to it by the deliverable that compiles it.
//
// The toolkit is compiled into both user-interface deliverables and registers no resource module
// of its own: each deliverable registers its module (ui::ResourceModule::Register) and gives the
// toolkit a PageResources over it. The toolkit names its texts and images by the ids of the
// moving-boat deliverable; the section-by-section deliverable keeps the same texts under ids of
// its own and passes a table from the toolkit's ids to its ids (ids it does not list are the same).
//
// Images are PNG files in the source tree, "<id>.png" and "<id>@2x.png" for dense screens, built
// into the deliverable as Qt resources and loaded into its module by id with LoadImages.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/resources.h"

namespace velmora::pages {

class PageResources {
public:
    explicit PageResources(std::shared_ptr<ui::ResourceModule> module, std::map<uint32_t, uint32_t> ids = {});

    // The deliverable's id of a toolkit id.
    uint32_t Id(uint32_t toolkitId) const;
    // A string by toolkit id; empty when the module has none.
    std::u16string String(uint32_t toolkitId) const;
    // An image by toolkit id: the dense variant for a ratio above 1 when there is one (it carries
    // its ratio, so it draws at the same size); a null image when there is none.
    QImage Image(uint32_t toolkitId, qreal devicePixelRatio = 1.0) const;
    // An icon by toolkit id with both variants (GUI thread).
    QIcon Icon(uint32_t toolkitId) const;

    const ui::ResourceModule& Module() const { return *module_; }
    Handle32 ModuleHandle() const { return module_->Handle(); }

private:
    std::shared_ptr<ui::ResourceModule> module_;
    std::map<uint32_t, uint32_t> ids_;
};

// Loads every "<id>.png" and "<id>@2x.png" of a folder (a deliverable's Qt resource folder of
// images, or a folder on disk) into the module as the bitmap and the icon of that id; other files
// are left alone. Returns how many ids got an image.
size_t LoadImages(ui::ResourceModule& module, const QString& folder);

}  // namespace velmora::pages
