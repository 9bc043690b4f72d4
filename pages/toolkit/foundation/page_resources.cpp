/*
 * Translates the toolkit's ids to the deliverable's and passes each lookup to the resource module,
 * which holds the texts, bitmaps and icons. LoadImages fills such a module from PNG files, so it
 * has to run before the images it loads can be looked up.
 */
#include "pages/toolkit/foundation/page_resources.h"

#include <QDir>
#include <QRegularExpression>

#include <set>

namespace velmora::pages {

PageResources::PageResources(std::shared_ptr<ui::ResourceModule> module, std::map<uint32_t, uint32_t> ids)
    : module_(std::move(module)), ids_(std::move(ids)) {}

uint32_t PageResources::Id(uint32_t toolkitId) const {
    const auto it = ids_.find(toolkitId);
    return it == ids_.end() ? toolkitId : it->second;
}

std::u16string PageResources::String(uint32_t toolkitId) const { return module_->StringOr(Id(toolkitId), u""); }

QImage PageResources::Image(uint32_t toolkitId, qreal devicePixelRatio) const {
    return module_->Bitmap(Id(toolkitId), devicePixelRatio);
}

QIcon PageResources::Icon(uint32_t toolkitId) const { return module_->Icon(Id(toolkitId)); }

size_t LoadImages(ui::ResourceModule& module, const QString& folder) {
    static const QRegularExpression kName(QStringLiteral("^(\\d+)(@2x)?\\.png$"));
    std::set<uint32_t> loaded;
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const auto match = kName.match(file);
        if (!match.hasMatch()) continue;
        QImage image(dir.filePath(file));
        if (image.isNull()) continue;
        const bool dense = !match.captured(2).isEmpty();
        image.setDevicePixelRatio(dense ? 2.0 : 1.0);
        const auto id = match.captured(1).toUInt();
        module.SetBitmap(id, image);
        module.SetIcon(id, image);
        // A set, so an id with both variants counts once.
        loaded.insert(id);
    }
    return loaded.size();
}

}  // namespace velmora::pages
