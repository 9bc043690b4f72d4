#include "pages/toolkit/controls/controls_resources.h"

#include <QString>
#include <QtGlobal>

#include "pages/toolkit/foundation/page_resources.h"

// The images compiled into this library (images/controls_images.qrc); registering them by name
// also keeps the linker from dropping them from the static library. Outside every namespace, as
// the registration function is.
static void RegisterControlsImages() { Q_INIT_RESOURCE(controls_images); }

namespace velmora::pages {

size_t AddControlsResources(ui::ResourceModule& module) {
    RegisterControlsImages();
    return LoadImages(module, QStringLiteral(":/PagesControls/images"));
}

}  // namespace velmora::pages
