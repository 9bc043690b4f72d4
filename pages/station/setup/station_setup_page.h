// CStationSetupPage: the Setup tab of the section-by-section control. It is the moving-boat Setup
// page in its section-by-section build (the configuration menu offers only the site wizard) with
// what that build adds: running the site configuration wizard and telling the other pages its
// result, and, after every reload of the last configuration, the site record built from the
// document and handed to the pages ("WizardData") with the units the configuration names.
#pragma once

#include <cstdint>

#include "framework/configxml/instrument_settings.h"
#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/page/page_table.h"
#include "pages/toolkit/setup/setup_page.h"

namespace velmora::pages::station {

class CStationSetupPage : public CSetupPage {
    Q_OBJECT

public:
    explicit CStationSetupPage(PageResources resources, QWidget* parent = nullptr);

    // The site wizard (menu command); GUI thread.
    void OnSiteWizard();

    int32_t WizardNewConfiguration() const { return m_wizardNewConfiguration; }
    int32_t MaxCells() const { return m_maxCells; }

protected:
    void OnEditionCommand(uint32_t command) override;

private:
    // After a reload: the site record from the document, to every page.
    void OnReloaded(ConfigXml& config);
    // The record to every page, then the units the record names when they differ.
    void HandOn(const S_WIZARD_DATA& data);
    // The configuration the wizard works on: the site's. That is the document in use, unless a
    // replay put the replayed measurement's copy there (its takes, its notes, the site as it was
    // measured): then the site's file, read into a document of its own as the next start reads it
    // (an empty one when there is none or it cannot be read).
    ConfigXml SiteConfiguration(const ConfigXml& inUse);

    int32_t m_wizardNewConfiguration = 0;
    // The limits the wizard's ADCP page checks against.
    int32_t m_maxCells = 0;
    float m_maxCellSize = static_cast<float>(config::kCellSize.high);
    float m_maxProfileRange = 7.0f;
};

// The tab's factory: the section-by-section Setup page in the tab window, its owner set.
QWidget* MakeStationSetupPage(const PageContext& context);

}  // namespace velmora::pages::station
