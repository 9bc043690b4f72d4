/*
 * Runs the Setup tab's site wizard and passes site records to the other pages. A record comes from
 * two places, a reload of the configuration or a wizard closed with OK, and both end in HandOn,
 * which broadcasts it and then aligns the page's units. The owner has to be set before either path
 * has any effect on other pages, which the factory does ahead of Create.
 */
#include "pages/station/setup/station_setup_page.h"

#include "pages/station/records/station_commands.h"
#include "pages/station/wizard/site_wizard.h"
#include "pages/station/wizard/wizard_config.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "platform/xml/xml.h"

namespace velmora::pages::station {

CStationSetupPage::CStationSetupPage(PageResources resources, QWidget* parent)
    : CSetupPage(std::move(resources), true, parent) {
    EditModel().SetReloadHook([this](ConfigXml& config) { OnReloaded(config); });
}

void CStationSetupPage::OnEditionCommand(uint32_t command) {
    if (command == setup_menu::kIdSiteWizard) OnSiteWizard();
}

void CStationSetupPage::HandOn(const S_WIZARD_DATA& data) {
    if (!m_pOwner) return;
    const S_WIZARD_DATA copy = data;
    m_pOwner->Broadcast(kWizardData, sizeof(int32_t), PageData(&copy), Sender());
    // Works on the units after the broadcast: a page showing 0 with a record of 1 switches to
    // metric, while equal values change nothing.
    if (SIUnits() != static_cast<uint32_t>(data.SIUnits)) {
        if (data.SIUnits == 1)
            SetMetricUnits();
        else
            SetEnglishUnits();
    }
}

void CStationSetupPage::OnReloaded(ConfigXml& config) {
    m_wizardNewConfiguration = 0;
    S_WIZARD_DATA data = NewWizardData(Units());
    ReadConfiguration(config, data, true);
    // Cleared after the read, so a value the read may have set never reaches the pages as a new
    // configuration.
    data.NewConfiguration = 0;
    HandOn(data);
}

ConfigXml CStationSetupPage::SiteConfiguration(const ConfigXml& inUse) {
    if (!EditModel().ReplayInUse()) return inUse;
    ConfigXml site(xml::Document::Create());
    if (const std::u16string path = ConfigPath(); !path.empty()) site.LoadFile(path);
    return site;
}

void CStationSetupPage::OnSiteWizard() {
    if (!m_pOwner) return;
    ConfigXml inUse = EditModel().Document();
    if (!inUse.Valid()) return;
    // After a replay the wizard never shows a measurement's copy as the site nor saves it over the
    // site's file; its own document takes the place of the one in use only when it finishes, so a
    // Cancel leaves the replay's configuration in use.
    ConfigXml config = SiteConfiguration(inUse);
    S_UNITS units = Units();
    // Stays empty unless the wizard ends with IDOK, and everything after the dialog depends on it.
    std::optional<S_WIZARD_DATA> accepted;
    // The default is kept in the member, so MaxCells() reports 30 from here on, even after a
    // Cancel.
    if (m_maxCells == 0) m_maxCells = 30;
    ui::RunModal(
        ui::WindowHandle(this),
        [&](QWidget* parent) {
            auto wizard = std::make_unique<CSiteWizard>(Resources(), config, units, parent);
            S_WIZARD_DATA& data = wizard->Data();
            data.NewConfiguration = m_wizardNewConfiguration;
            data.MaxCells = m_maxCells;
            data.MaxCellSize = m_maxCellSize;
            data.MaxProfileRange = m_maxProfileRange;
            return wizard;
        },
        [&](CSiteWizard& wizard, int result) {
            if (result != ui::IDOK) return;
            accepted.emplace();
            wizard.GetData(*accepted);
        });
    if (!accepted) return;
    // Equal documents mean the wizard worked on the one in use, which leaves nothing to replace.
    if (config.Document() != inUse.Document()) inUse.ReplaceWith(config);
    m_wizardNewConfiguration = accepted->NewConfiguration;
    EditModel().TakeWizardConfiguration(accepted->ConfigFile);
    HandOn(*accepted);
    EditModel().AnnounceWizardConfiguration();
    ShowState();
    update();
}

QWidget* MakeStationSetupPage(const PageContext& context) {
    auto page = std::make_unique<CStationSetupPage>(*context.resources);
    page->m_pOwner = context.owner;
    // On failure the unique_ptr still owns the page and destroys it.
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages::station
