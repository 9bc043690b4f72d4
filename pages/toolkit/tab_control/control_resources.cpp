/*
 * Loads a resource module with the message texts that the lost-ensemble handling looks up by
 * number, then has the exchange and the units add theirs to the same module. The ids repeat the
 * constants in control_reception.cpp, so a number changed on one side only no longer finds its
 * text.
 */
#include "pages/toolkit/tab_control/control_resources.h"

#include "pages/toolkit/exchange/instrument_exchange.h"
#include "pages/toolkit/units/units.h"

namespace velmora::pages {

void AddControlResources(ui::ResourceModule& module) {
    // Placeholders must keep the order and types of the arguments given to text::Format: 6696 and
    // 6699 take the loss alone, 6695 the transect and then the loss, 6710 the transect, the named
    // ensembles and their count.
    module.SetStrings({
        {6564, u"Error in communication"},
        {6695, u"Transect %d aborted due to %d ensembles lost due to communication errors."},
        {6696, u"Due to communication errors, %d ensembles have been lost.\nDo you wish to Abort this Transect?"},
        {6697, u"Transect %d continued with %d ensembles lost due to communication errors. The transect file may be "
               u"corrupted or require ensemble renumbering. "},
        {6698, u"No result of the ensembles"},
        {6699, u"%d ensembles have been lost inside the program: the instrument's ensembles arrive, but no result "
               u"comes of them (the error log says why).\nDo you wish to Abort this Transect?"},
        {6700, u"Transect %d aborted due to %d ensembles lost inside the program: they came from the instrument but "
               u"gave no result."},
        {6701, u"Transect %d continued with %d ensembles lost inside the program: they came from the instrument but "
               u"gave no result. "},
        {6703, u"Ensembles Lost"},
        {6704, u"Ensembles lost inside the program, where memory was refused: %s (%u in all).\nThe measurement's "
               u"figures leave them out."},
        {6710, u"Transect %d: ensembles lost inside the program, where memory was refused: %s (%u in all). "},
    });
    AddExchangeResources(module);
    AddUnitsResources(module);
}

}  // namespace velmora::pages
