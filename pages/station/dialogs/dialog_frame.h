// What the four station dialogs share: a modal dialog laid out from its template in dialog units,
// sized to fit over the window it is run from, with the controls the dialogs are made of (captions,
// value labels on white, numeric fields, buttons) and the flag its change handlers wait for.
#pragma once

#include <QDialog>

#include <string_view>

#include "platform/ui/dialog_layout.h"

class CLabelCtrl;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora::pages::station {

// Text colours of the value labels (0x00BBGGRR).
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0x0000FF;

class StationDialogFrame : public QDialog {
    Q_OBJECT

public:
    // The dialog's value and field font: "Tahoma" of this cell height.
    StationDialogFrame(QWidget* parent, QSize templateUnits, std::u16string_view title, int fontHeight);

    // Shown over its owner: as large as the template allows within the owner's window, centred.
    void FitTo(const QWidget* owner);
    // Escape and the window's close answer Cancel (2), as the Cancel button does.
    void reject() override { done(2); }

protected:
    QLabel* Caption(int id, std::u16string_view text, const QRect& units);
    CLabelCtrl* Value(int id, const QRect& units);
    QLineEdit* Field(int id, const QRect& units);
    QPushButton* Button(int id, std::u16string_view text, const QRect& units);
    QCheckBox* Check(int id, std::u16string_view text, const QRect& units);
    QRadioButton* Choice(int id, std::u16string_view text, const QRect& units);
    QComboBox* List(int id, const QRect& units);
    QGroupBox* Group(int id, std::u16string_view text, const QRect& units);

    // A value label's text, colour and weight, on white.
    static void ShowValue(CLabelCtrl* label, std::u16string_view text, uint32_t color = kBlack, bool bold = true);
    static void SetText(QLineEdit* field, std::u16string_view text);
    static std::u16string TextOf(const QLineEdit* field);
    static void SetCaption(QWidget* control, std::u16string_view text);

    // A message box over this dialog.
    int Ask(std::u16string_view text, std::u16string_view caption, uint32_t type);

    ui::DialogLayout m_layout;
    int m_fontHeight;
    bool m_initialized = false;  // change handlers do nothing before the dialog has opened
};

}  // namespace velmora::pages::station
