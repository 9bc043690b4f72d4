// CMeasurementPage: the Measurement tab of the section-by-section control, where a measurement is
// made station by station. The page hosts the station flow (StationRun) and shows what it says:
// the two status lines, the data-file line, the Start / Next Stn and Stop buttons and the progress
// of the valid pings. Its page commands reach the flow on the threads the page rules say.
#pragma once

#include <QPointer>

#include <memory>

#include "pages/station/run/station_run.h"
#include "pages/transect/control/page_table.h"
#include "pages/toolkit/page/tab_page.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class QProgressBar;

namespace velmora::pages::station {

// The controls of dialog 5201 that the station flow drives.
enum MeasurementPageControl {
    IDC_MEAS_PROGRESS = 5202,
    IDC_MEAS_STOP = 5203,
    IDC_MEAS_NEXT = 5309,
    IDC_MEAS_STATUS1 = 5327,
    IDC_MEAS_STATUS2 = 5328,
    IDC_MEAS_DATA_FILE = 5348,
};

class CMeasurementPage : public CTabPage, private StationView {
    Q_OBJECT

public:
    explicit CMeasurementPage(QWidget* parent = nullptr, clock::Clock& clock = clock::Default());
    ~CMeasurementPage() override;

    StationRun& Run() { return *m_run; }
    void SetOwner(IPageCommand* owner) {
        m_pOwner = owner;
        m_run->SetOwner(owner);
    }

    void OnNextStation() { m_run->OnNextStation(); }
    void OnStop() { m_run->OnStop(); }

protected:
    bool OnInitDialog() override;

private:
    // StationView: every change goes to the widgets on the GUI thread, posted from any other.
    void ShowStatus(StatusLine line, std::u16string_view text, uint32_t color, bool bold) override;
    void SetStartCaption(std::u16string_view caption) override;
    void EnableButtons(bool start, bool stop) override;
    void SetProgress(int32_t position, int32_t range) override;
    void ShowDataFile(std::u16string_view path) override;
    void SetDisplayMenu(bool station) override;
    void SetIndicator(int32_t row, int32_t column, bool flash) override;
    void Repaint() override;
    Handle32 Window() override;
    template <typename Work>
    void OnGuiThread(Work work);

    HRESULT OnUpdatePage(const PageCall& call);
    void RegisterCommands();

    std::unique_ptr<StationRun> m_run;
    ui::DialogLayout m_layout;
    CLabelCtrl* m_status[2] = {};
    CLabelCtrl* m_dataFile = nullptr;
    CIconButton* m_next = nullptr;
    CIconButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
    Handle32 m_window = 0;
};

// The control's factory of the Measurement tab (its row in the control's page table).
QWidget* MakeMeasurementPage(const PageContext& context);

}  // namespace velmora::pages::station
