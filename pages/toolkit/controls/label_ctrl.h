// A caption label: shows one styled text (colour, weight, slant, underline, back colour) in a
// control of the page's template, repainted without flicker whenever the page changes it.
//
//     m_value = ui::AddControl<CLabelCtrl>(this, IDC_VALUE, {});
//     m_layout.Place(m_value, {x, y, w, h});
//     m_value->m_uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
//     ...
//     m_value->SetItem(CStyledText(u"12.34", kTextBold, ui::kSystemColorMarker));
//
// SetItem repaints the label only when what it shows changed: a value box that gets the same
// value with every ensemble is not drawn again. A page that sets m_item itself calls update().
//
// A label with m_bPathEllipsis shows a path that does not fit with its folder part shortened in
// the middle ("/media/card/Riv...er_r.000"), its file name whole.
#pragma once

#include <QBrush>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pages/toolkit/controls/styled_text.h"
#include "platform/ui/drawing.h"

class CLabelCtrl : public QWidget {
    Q_OBJECT
    // What the label shows, for whoever looks at it from outside (accessibility, tests).
    Q_PROPERTY(QString text READ ShownText)

public:
    explicit CLabelCtrl(QWidget* parent = nullptr);
    QString ShownText() const { return QString::fromStdU16String(m_item.m_strText); }

    // The label's own back colour (-1: the button face colour), under the text of an item whose
    // back colour is the button face colour. Repaints.
    void SetBackColor(uint32_t color);
    // Shows `item`: the label takes it and is repainted when it differs from the item it holds
    // (its text, style or back colour), and is left as it is drawn otherwise.
    void SetItem(const CStyledText& item);

    CStyledText m_item;                                    // what the label shows
    uint32_t m_crBack = 0;                                 // the label's back colour
    QBrush m_hBrush;                                       // fills the label before the text
    QFont m_hFont;                                         // made again at every paint
    QRect m_rcClient;                                      // the client rectangle
    bool m_bFontFromRect = false;                          // the font's cell height is the client height
    uint32_t m_uFormat = velmora::ui::DT_SINGLELINE;       // how the text is drawn (DT_*)
    bool m_bPathEllipsis = false;                          // the text is a path, shortened when too wide

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateFont();
};

// A path that is wider than clientWidth (as widthOf measures it) with its folder part cut from its
// end and "..." where the characters were, its file name (from the last separator on) whole: the
// longest such text narrower than clientWidth, else "..." and the file name. A path that fits is
// returned as it is. Separators are '/' and '\'.
std::u16string CompactPath(std::u16string_view text, int clientWidth,
                           const std::function<double(std::u16string_view)>& widthOf);
