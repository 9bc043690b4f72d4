// The edge distance dialog (6127): at which edge the boat stands and how far the left and the right
// edge of the water are from the banks, typed on a keypad of twelve icon keys for a touch screen.
//
//     CEdgeDistanceDlg dialog(resources);
//     dialog.m_nEdge = 0; dialog.m_fLeftDistance = 10.0f; ...; dialog.m_strUnit = u"m";
//     if (dialog.DoModal(ui::kActiveWindow) == IDOK) { ... dialog.m_fLeftDistance ... }
//
// CEdgeDistanceDlg holds the fields and runs the dialog's window (CEdgeDistanceWnd) modally on the
// GUI thread; a test's dialog responder answers it in place of the operator.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "pages/toolkit/foundation/page_resources.h"
#include "platform/handles/handle_table.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CNumericEdit;
class QGroupBox;
class QLabel;
class QRadioButton;

class CEdgeDistanceDlg {
public:
    explicit CEdgeDistanceDlg(velmora::pages::PageResources resources) : m_resources(std::move(resources)) {}

    uint32_t m_nEdge = 0;  // 0 left edge, 1 right edge
    float m_fLeftDistance = 0.0f;   // display units
    float m_fRightDistance = 0.0f;  // display units
    std::u16string m_strUnit;

    // Runs dialog 6127 modally over the owner: 1 (OK) with the fields read back, 2 (Cancel), or -1
    // with the last error 14 when it cannot be prepared.
    int DoModal(velmora::Handle32 owner);

private:
    velmora::pages::PageResources m_resources;
};

// The dialog's window.
class CEdgeDistanceWnd : public QDialog {
    Q_OBJECT

public:
    CEdgeDistanceWnd(CEdgeDistanceDlg& fields, const velmora::pages::PageResources& resources,
                     QWidget* parent = nullptr);

    // The fields into the controls, the keys, the texts and the focus. Runs when first shown.
    void OnInitDialog();
    // A key of the keypad by its index (kKeys order): its character typed into the target field.
    void OnKeypad(int key);
    // The controls back into the fields; always ends with OK.
    void OnOK();

    CNumericEdit* Target() const { return m_target; }
    CNumericEdit* Field(bool right) const { return right ? m_rightField : m_leftField; }
    CIconButton* Key(int index) const { return m_keys[static_cast<size_t>(index)]; }
    QRadioButton* Radio(bool right) const { return right ? m_rightRadio : m_leftRadio; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectTarget(bool right);

    CEdgeDistanceDlg& m_fields;
    const velmora::pages::PageResources& m_resources;
    velmora::ui::DialogLayout m_layout;
    bool m_initialized = false;
    QGroupBox* m_caption = nullptr;
    QRadioButton* m_leftRadio = nullptr;
    QRadioButton* m_rightRadio = nullptr;
    CNumericEdit* m_leftField = nullptr;
    CNumericEdit* m_rightField = nullptr;
    QLabel* m_units[2] = {};
    std::array<CIconButton*, 12> m_keys{};
    CNumericEdit* m_target = nullptr;
};
