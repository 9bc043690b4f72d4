#include "pages/toolkit/tab_control/control_resources.h"

#include "pages/toolkit/exchange/instrument_exchange.h"
#include "pages/toolkit/units/units.h"

namespace velmora::pages {

void AddControlResources(ui::ResourceModule& module) {
    module.SetStrings({
        {6564, u"Error in communication"},
        {6695, u"Transect %d aborted due to %d ensembles lost due to communication errors."},
        {6696, u"Due to communication errors, %d ensembles have been lost.\nDo you wish to Abort this Transect?"},
        {6697, u"Transect %d continued with %d ensembles lost due to communication errors. The transect file may be "
               u"corrupted or require ensemble renumbering. "},
    });
    AddExchangeResources(module);
    AddUnitsResources(module);
}

}  // namespace velmora::pages
