// CSiteWizard: the site configuration wizard (dialog 5109), the only way the section-by-section
// application makes or changes a measurement configuration. A modal sheet over the Setup page with
// a header, the page area and Back, Next (Finish on the last page) and Cancel. Every page edits one
// site record; Finish writes it into the configuration document and saves the document under the
// chosen file name (wizard_config.h). New and Load on the start page replace the document's
// content at once; Cancel leaves it as it is then and saves nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/records/wizard_data.h"
#include "pages/station/wizard/wizard_pages.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"

class CIconButton;
class CLabelCtrl;

namespace velmora::pages::station {

class CSiteWizard : public StationDialogFrame {
    Q_OBJECT

public:
    // The document and the caller's units record (which the station page writes into) are kept for
    // the sheet's life. The record starts from its defaults, SIUnits from the units record.
    CSiteWizard(PageResources resources, ConfigXml config, S_UNITS& units, QWidget* parent = nullptr);
    ~CSiteWizard() override;

    void GetData(S_WIZARD_DATA& data) const { data = m_data; }
    std::u16string ConfigFile() const { return m_data.ConfigFile; }
    // The record before the run (the Setup page puts in the limits and NewConfiguration).
    S_WIZARD_DATA& Data() { return m_data; }

    // Shows page i: E_FAIL for an index outside the list.
    HRESULT ShowPage(int index);
    void OnBack();
    void OnNext();
    int CurrentPage() const { return m_current; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget* Page(int index) const;
    // Where the file dialog of "Load Configuration" starts.
    bool LoadConfiguration(bool factory);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void CreatePages();
    void PlacePages();

    struct SPage {
        CWizardPageFrame* window = nullptr;
        IWizardPage* page = nullptr;
    };

    PageResources m_resources;
    ConfigXml m_config;
    S_UNITS& m_units;
    S_WIZARD_DATA m_data;
    int m_current = 0;
    bool m_initialized = false;
    std::vector<SPage> m_pages;
    CLabelCtrl *m_product = nullptr, *m_title = nullptr;
    CIconButton *m_back = nullptr, *m_next = nullptr, *m_cancel = nullptr;
    QWidget* m_pageArea = nullptr;
};

}  // namespace velmora::pages::station
