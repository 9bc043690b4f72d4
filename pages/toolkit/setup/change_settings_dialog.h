// CChangeSettingsDlg (template 6106): the site depths and velocity, the magnetic variation and the
// edge ensembles as the operator types them, the cell layout the dialog proposes, the low-noise
// mode when it is offered, impossible depths in red and Accept's checks. What it decides is
// CChangeSettingsModel's; the dialog shows it.
//
//     ui::RunModal(owner, [&](QWidget* parent) {
//         return std::make_unique<CChangeSettingsDlg>(resources, fields, units, limits, lowNoise, parent);
//     }, [&](CChangeSettingsDlg& dialog, int result) {
//         if (result == QDialog::Accepted) { dialog.Model().Fields() ... dialog.Model().LowNoise() ... }
//     });
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <cstdint>
#include <map>

#include "pages/toolkit/setup/change_settings_model.h"
#include "pages/toolkit/setup/info_notification.h"
#include "platform/ui/dialog_layout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace velmora::pages {

// An edit that takes a signed number: digits, ".", "-" and backspace.
class CSignedNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CSignedNumericEdit(QWidget* parent = nullptr);
};

class CChangeSettingsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kTemplate{150, 172};
    // How long the information notice stays.
    static constexpr std::chrono::milliseconds kNoticeTime{10000};

    CChangeSettingsDlg(PageResources resources, const SChangeSettingsFields& fields, const SChangeSettingsUnits& units,
                       const SSetupLimits& limits, bool lowNoise, QWidget* parent = nullptr);

    const CChangeSettingsModel& Model() const { return m_model; }
    QLineEdit* Edit(uint32_t control) const { return m_edits.at(control); }
    QCheckBox* DefaultBox() const { return m_default; }
    QCheckBox* LowNoiseBox() const { return m_lowNoise; }
    QGroupBox* CalculatedGroup() const { return m_calculated; }
    const CInfoNotification& Notice() const { return m_notice; }

    // Runs by itself when the dialog is first shown.
    void OnInitDialog();
    void OnAccept();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDefault();
    void OnLowNoise();
    void OnDepthChange(uint32_t control);
    // The fields as the edits hold them; an edit that does not read keeps the model's value.
    SChangeSettingsFields FieldsFromEdits() const;
    void Show(const SChangeSettingsUpdate& update);
    void ShowMessage(const SChangeSettingsMessage& message);
    // The low-noise controls, the Calculated Values group's width and the edits' states and colours.
    void ShowState();
    void LayoutCalculatedGroup(bool narrow);

    PageResources m_resources;
    CChangeSettingsModel m_model;
    ui::DialogLayout m_layout;
    CInfoNotification m_notice;
    std::map<uint32_t, QLineEdit*> m_edits;
    QCheckBox* m_default = nullptr;
    QCheckBox* m_lowNoise = nullptr;
    QGroupBox* m_calculated = nullptr;
    QGroupBox* m_mode = nullptr;
    QLabel* m_seeDocs = nullptr;
    bool m_narrowed = false;
    bool m_initialised = false;
    bool m_showing = false;  // the dialog writes an edit: not an operator's change
};

}  // namespace velmora::pages
