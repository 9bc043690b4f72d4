// The pages' push buttons: owner-drawn, with a small icon beside (or above) the caption, colours
// per state, a flat look that rises under the stylus, an optional popup menu that drops down under
// the button when it is tapped, and an optional check-box behaviour.
//
//     m_display = ui::AddControl<CIconButton>(this, IDC_DISPLAY, {}, BS_PUSHBUTTON);
//     m_display->setText(QStringLiteral("Display"));
//     m_display->SetIconResources(resources, 6201, 16, 16);
//     m_display->SetMenu(resources, 6138, [this](uint32_t command) { OnDisplayCommand(command); }, true);
//     connect(m_display, &QAbstractButton::clicked, this, [this] { ... });  // ordinary taps
//
// Sizes the handheld gives in pixels (icons, gaps, borders) grow with the page's layout. On a
// touch screen nothing depends on hover: a pressed button and a checked check-box button draw
// sunken whether or not the stylus hovers.
#pragma once

#include <QAbstractButton>
#include <QCursor>
#include <QIcon>
#include <QMenu>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pages/toolkit/foundation/page_resources.h"
#include "platform/com/com.h"
#include "platform/ui/timers.h"

// Button types of a template's button (the low five bits of its style).
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_OWNERDRAW = 0xB;
inline constexpr uint32_t BS_TYPEMASK = 0x1F;

// Where the icon goes: m_nAlign.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignAbove = 1;
inline constexpr int kAlignRight = 2;

// The colour pairs of m_crColors.
inline constexpr int kColorBackIn = 0;      // hovered or pressed
inline constexpr int kColorTextIn = 1;
inline constexpr int kColorBackOut = 2;     // idle
inline constexpr int kColorTextOut = 3;
inline constexpr int kColorBackFocus = 4;   // focused
inline constexpr int kColorTextFocus = 5;

// Where the icon and the caption of a button go (what PrepareImageRect works out).
struct ImagePlacement {
    QRect icon;     // the icon, drawn at its size from this rectangle's top-left corner
    QRect caption;  // the caption's rectangle
};
// item: the button's rectangle; caption: the caption's rectangle before the icon takes its room;
// shift: the icon moves by `pressShift` both ways (a pressed button that is not a check box);
// gap: the room between icon, caption and edges.
ImagePlacement PrepareImageRect(int align, bool hasCaption, const QRect& item, const QRect& caption, bool shift,
                                QSize icon, int gap, int pressShift);

class CIconButton : public QAbstractButton {
    Q_OBJECT

public:
    // A menu command of the popup menu: its command id.
    using MenuNotify = std::function<void(uint32_t command)>;
    static constexpr int kHoverTimer = 1010;
    static constexpr std::chrono::milliseconds kHoverPeriod{50};

    // A button of the template's type (BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX, ...).
    explicit CIconButton(uint32_t buttonStyle, QWidget* parent = nullptr);
    explicit CIconButton(QWidget* parent = nullptr) : CIconButton(BS_PUSHBUTTON, parent) {}
    ~CIconButton() override;

    // Every back colour the button face, every text colour the button text; repaints when asked.
    void SetDefaultColors(bool repaint);
    // Slot 0 the active icon, slot 1 the idle icon, slot 2 the disabled icon (sizes in the
    // handheld's pixels). Slots 1 and 2 are kept only with an active icon. Repaints; 0.
    int SetIcons(const QIcon& active, int width, int height, const QIcon& idle = {}, int idleWidth = 0,
                 int idleHeight = 0, const QIcon& disabled = {}, int disabledWidth = 0, int disabledHeight = 0);
    // The same with icons by id (0: none).
    int SetIconResources(const velmora::pages::PageResources& resources, uint32_t active, int width, int height,
                         uint32_t idle = 0, int idleWidth = 0, int idleHeight = 0, uint32_t disabled = 0,
                         int disabledWidth = 0, int disabledHeight = 0);
    void FreeIcons();
    // The popup menu: the first popup of menu resource menuId; its commands go to notify. Any
    // previous menu goes first. Id 0: no menu. A menu that is not there leaves no menu, keeps notify
    // and answers 1; otherwise 0 (and a repaint when asked).
    int SetMenu(const velmora::pages::PageResources& resources, uint32_t menuId, MenuNotify notify, bool repaint);
    // The same with a menu the caller made, the button its owner: a menu whose first entry is a
    // popup (as a menu resource) shows that popup; a plain menu of commands shows itself.
    int SetMenuHandle(std::unique_ptr<QMenu> menu, MenuNotify notify, bool repaint);

    struct Icon {
        QIcon icon;
        int width = 0;   // in the handheld's pixels
        int height = 0;
        bool Has() const { return !icon.isNull(); }
    };

    BOOL m_bFlat = 1;
    BOOL m_bMouseOver = 0;
    BOOL m_bPressed = 0;     // as last drawn
    BOOL m_bFocused = 0;     // as last drawn
    BOOL m_bDisabled = 0;    // as last drawn
    BOOL m_bDefault = 0;
    BOOL m_bCheckBox = 0;
    int m_nAlign = kAlignLeft;
    BOOL m_bDrawBorder = 1;
    BOOL m_bDrawFlatFocus = 0;
    std::array<uint32_t, 6> m_crColors{};
    std::unique_ptr<QMenu> m_hMenu;
    MenuNotify m_hMenuNotify;
    BOOL m_bMenuShown = 0;
    std::array<Icon, 3> m_icons;
    std::optional<QCursor> m_hHoverCursor;  // shown over the button when set
    BOOL m_bAlwaysTrack = 1;
    int m_nCheck = 0;
    uint32_t m_nTypeStyle = 31;
    uint32_t m_nTimer = 0;                  // kHoverTimer while the hover timer runs
    std::u16string m_szTarget;              // a document or address a tap opens

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void PreSubclassWindow(uint32_t style);
    void OnClicked();
    void OnTimer();
    void CancelHover();
    void DrawItem(QPainter& painter);

    velmora::ui::Timer m_hoverTimer;
};
