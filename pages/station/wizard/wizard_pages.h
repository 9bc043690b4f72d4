// The nine pages of the site configuration wizard: child dialogs of the sheet that show the site
// record (LoadData) and check and store what the operator entered (SaveData). What they decide is
// wizard_pages_model.h's, wizard_adcp_model.h's and wizard_file.h's; they show it.
#pragma once

#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/records/wizard_data.h"
#include "pages/station/wizard/wizard_adcp_model.h"
#include "pages/station/wizard/wizard_pages_model.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/com/com.h"

class CLabelCtrl;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace velmora::pages::station {

// What every page offers the sheet.
struct IWizardPage {
    // Reads, checks and stores the page's fields; E_FAIL after telling the operator what is wrong.
    virtual HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) = 0;
    // Shows the record in the units of the units record.
    virtual HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) = 0;

protected:
    ~IWizardPage() = default;
};

// The common frame of a page: a child dialog laid out on the sheet's page area (160 x 127 units),
// the resources, and showing a page's message.
class CWizardPageFrame : public StationDialogFrame, public IWizardPage {
    Q_OBJECT

public:
    CWizardPageFrame(PageResources resources, QWidget* sheet);

protected:
    // The message as a box over the page; for a question, whether the operator answered Yes.
    bool Tell(const SWizardMessage& message);
    // Shows an optional message: S_OK when there is none, else E_FAIL (or S_OK after a Yes).
    HRESULT Outcome(const std::optional<SWizardMessage>& message);
    QLineEdit* TextField(int id, const QRect& units);
    QLineEdit* DigitsField(int id, const QRect& units);
    static double NumberOf(const QLineEdit* field);

    PageResources m_resources;
};

class CWizardStartPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardStartPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    QRadioButton* m_choices[3] = {};
};

class CWizardStationPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardStationPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    void OnUnits(bool si);
    void ShowValues(bool blankZero);
    SStationFields Read() const;

    SStationFields m_fields;
    QDate m_today = QDate::currentDate();
    QLineEdit *m_number = nullptr, *m_name = nullptr, *m_stage = nullptr, *m_ratedQ = nullptr,
              *m_measurement = nullptr;
    QLabel *m_stageUnit = nullptr, *m_ratedQUnit = nullptr;
    QDateEdit* m_date = nullptr;
    QRadioButton *m_si = nullptr, *m_english = nullptr;
};

class CWizardPartyPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardPartyPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    QLineEdit *m_party = nullptr, *m_meter = nullptr;
    QPlainTextEdit* m_location = nullptr;
};

class CWizardSpacingPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardSpacingPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    void OnChoice(int choice);
    void OnSpacingEdited();
    void OnCountEdited();

    SSpacingFields m_fields;
    bool m_loaded = false;
    bool m_selfEdit = false;
    QRadioButton* m_choices[3] = {};
    QLineEdit *m_count = nullptr, *m_spacing = nullptr;
    QLabel* m_unit = nullptr;
};

// The river sketch of the edges page: the bitmap, the hint in a line at the bottom, and the dashed
// red marker at the field in focus.
class CWizardSketch : public QWidget {
    Q_OBJECT

public:
    CWizardSketch(PageResources resources, QWidget* parent);
    void SetHint(std::u16string hint, uint32_t color);
    void SetMarker(int x, int y, int endX, int endY);
    bool Loaded() const { return !m_bitmap.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;
    std::u16string m_hint;
    uint32_t m_hintColor = 0;
    int m_marker[4] = {};
};

class CWizardEdgesPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardEdgesPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;
    CWizardSketch* Sketch() const { return m_sketch; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnBank(bool left);
    void ShowRows();
    SEdgesFields Read() const;

    SEdgesFields m_fields;
    CWizardSketch* m_sketch = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_rows[4] = {};
    QLabel* m_leftLabels[4] = {};
    QLabel* m_rightLabels[4] = {};
    QRadioButton *m_left = nullptr, *m_right = nullptr;
};

class CWizardEdgeTypePage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardEdgeTypePage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    QRadioButton* m_types[2][4] = {};
    QLineEdit* m_coeff[2] = {};
};

class CWizardAdcpPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardAdcpPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;
    const CWizardAdcpModel& Model() const { return m_model; }

private:
    SAdcpFields Read() const;
    void Show();
    void OnEdited(int field);

    CWizardAdcpModel m_model;
    bool m_showing = false;
    QLineEdit *m_transducer = nullptr, *m_depth = nullptr, *m_velocity = nullptr, *m_cells = nullptr,
              *m_cellSize = nullptr;
    QLabel *m_depthUnits[2] = {}, *m_velocityUnit = nullptr, *m_cellUnit = nullptr;
    QCheckBox *m_default = nullptr, *m_lowNoise = nullptr;
    QGroupBox *m_calculated = nullptr, *m_mode = nullptr;
    QLabel* m_note = nullptr;
};

class CWizardSamplingPage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardSamplingPage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;

private:
    QLineEdit *m_sampleTime = nullptr, *m_angle = nullptr, *m_variation = nullptr, *m_top = nullptr,
              *m_sidelobe = nullptr;
    QCheckBox* m_other = nullptr;
    QWidget* m_cutBins[5] = {};
};

class CWizardFilePage : public CWizardPageFrame {
    Q_OBJECT

public:
    CWizardFilePage(PageResources resources, QWidget* sheet);
    HRESULT SaveData(S_WIZARD_DATA& data, S_UNITS& units) override;
    HRESULT LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) override;
    void OnBrowse();
    const std::u16string& Path() const { return m_path; }

private:
    void ShowPath();

    std::u16string m_path;
    CLabelCtrl* m_file = nullptr;
};

}  // namespace velmora::pages::station
