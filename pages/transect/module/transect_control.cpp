#include "pages/transect/module/transect_control.h"

#include "link/dialogues/compass_port.h"
#include "pages/transect/watchdog/reception_watchdog.h"
#include "platform/text/language.h"

namespace velmora::pages {

SControlEdition TransectEdition(std::span<const STabPageSpec> pages) {
    SControlEdition edition;
    edition.edition = 0;
    edition.resources = &TransectResources;
    edition.resourceName = u"TransectPages";
    edition.loadImages = &LoadTransectImages;
    edition.pages = pages;
    edition.tabStatus = TransectTabStatus();
    edition.makeWatchdog = [](IWatchdogSink& sink) { return std::make_unique<CReceptionWatchdog>(sink); };
    edition.dischargeBehavior = u"Discharge Component";
    return edition;
}

SControlServices TransectServices() {
    SControlServices services;
    services.languageFolder = text::ProgramFolder();
    services.primaryLanguage = text::PrimaryLanguageOf(text::UserLocale());
    // Whether a compass is fitted: the instrument asked on its port (link/dialogues).
    services.hasCompass = &link::CompassFitted;
    return services;
}

void* CVelmoraTabCtrl::QueryOther(REFIID riid) {
    // The empty custom interface answers with the control's own identity.
    if (riid == IVelmoraTabCtrl::kIID) return static_cast<IBehavior*>(this);
    return nullptr;
}

}  // namespace velmora::pages
