// Styled texts and caption labels: the style word, the colours behind the text, the font from the
// window or from the client area, and paths shortened in the middle.
#include "pages/toolkit/controls/label_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <string>

#include "platform/ui/metrics.h"
#include "tests/pages/toolkit/controls/control_pixels.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using test::CountColor;
using test::InkBox;
using test::Shot;
using ui::MakeColorRef;

const uint32_t kRed = MakeColorRef(255, 0, 0);
const uint32_t kBlue = MakeColorRef(0, 0, 255);
const uint32_t kYellow = MakeColorRef(255, 255, 0);

TEST(StyledText, TheStyleWordAndTheBackColour) {
    const uint32_t face = ui::SysColor(ui::COLOR_BTNFACE);
    const CStyledText plain;
    EXPECT_EQ(plain.m_strText, u"");
    EXPECT_EQ(plain.m_dwStyle, 0u);
    EXPECT_EQ(plain.GetBackColor(), face);

    CStyledText text(u"Q", kRed | kTextItalic | kTextUnderline, ui::kSystemColorMarker);
    EXPECT_EQ(text.GetBackColor(), face);  // -1 is never kept
    text.SetTextColor(kBlue | kTextBold);  // the colour only: bold is not a colour
    EXPECT_EQ(text.GetTextColor(), kBlue);
    EXPECT_EQ(text.m_dwStyle, kBlue | kTextItalic | kTextUnderline);
    EXPECT_EQ(text.IsBold(), 0);
    text.SetBold(0);
    EXPECT_EQ(text.m_dwStyle, kBlue | kTextItalic | kTextUnderline);
    text.SetBold(1);
    text.SetBold(5);
    EXPECT_EQ(text.IsBold(), 1);
    EXPECT_EQ(text.m_dwStyle, kBlue | kTextBold | kTextItalic | kTextUnderline);
    EXPECT_EQ(text.IsItalic(), 1);
    EXPECT_EQ(text.IsUnderline(), 1);
    text.SetBackColor(kYellow);
    EXPECT_EQ(text.GetBackColor(), kYellow);
    text.SetBackColor(ui::kSystemColorMarker);
    EXPECT_EQ(text.GetBackColor(), face);

    const char16_t* none = nullptr;
    EXPECT_EQ(CStyledText(none, 0, kRed).m_strText, u"");
    const CStyledText copy = text;
    EXPECT_EQ(copy.m_strText, u"Q");
    EXPECT_EQ(copy.m_dwStyle, text.m_dwStyle);
}

// Each character one unit wide: the algorithm on its own.
TEST(CompactPath, CutsTheFolderFromItsEndAndKeepsTheFileName) {
    const auto units = [](std::u16string_view text) { return static_cast<double>(text.size()); };
    struct Case {
        std::u16string_view text;
        int width;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {u"\\Data\\Project\\r.000", 100, u"\\Data\\Project\\r.000"},  // fits
        {u"\\Data\\Project\\r.000", 19, u"\\Data\\Project\\r.000"},   // exactly as wide fits
        {u"\\Data\\Project\\r.000", 18, u"\\Data\\Pr...\\r.000"},     // 17 wide, narrower than 18
        {u"\\Data\\Project\\r.000", 15, u"\\Data...\\r.000"},
        {u"\\Data\\Project\\r.000", 11, u"\\...\\r.000"},
        {u"\\Data\\Project\\r.000", 10, u"...\\r.000"},
        {u"\\Data\\Project\\r.000", 9, u"...\\r.000"},               // not even that fits
        {u"\\Data\\Project\\r.000", 3, u"...\\r.000"},               // too narrow: the shortest anyway
        {u"/media/card/River/Ri_r.000", 20, u"/media/.../Ri_r.000"},
        {u"Measurement_r.000", 10, u"...Measurement_r.000"},           // no separator: dots and all of it
        {u"\\r.000", 4, u"...\\r.000"},
        {u"", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " in " + std::to_string(c.width));
        EXPECT_EQ(CompactPath(c.text, c.width, units), c.shown);
    }
}

// A label on a page whose layout gave it a font.
struct LabelOnPage {
    QWidget page;
    CLabelCtrl* label = new CLabelCtrl(&page);  // owned by page
    LabelOnPage(QSize size, uint32_t format = ui::DT_SINGLELINE) {
        page.setFont(ui::FaceFont(u"Arial", 16));
        page.resize(size + QSize(20, 20));
        label->setGeometry(QRect(QPoint(0, 0), size));
        label->SetBackColor(MakeColorRef(255, 255, 255));
        label->m_uFormat = format;
    }
    QImage Shot() { return test::Shot(*label); }
};

// What the label should look like with `text`: its font, its format, opaque text on white.
QImage Expected(const CLabelCtrl& label, std::u16string_view text, uint32_t more = 0) {
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(label.m_hFont);
    painter.setPen(Qt::black);
    QRect area = image.rect();
    ui::DrawText(painter, text, area, label.m_uFormat | more);
    return image;
}

TEST(LabelPixels, APathThatDoesNotFitShowsItsFileNameWholeOverATableOfWidths) {
    const std::u16string path = u"/media/card/Rio Verde 2024/Transects/RioVerde_003_r.000";
    LabelOnPage probe(QSize(100, 24));
    probe.Shot();  // the label's font, as it paints it
    const QFontMetricsF metrics(probe.label->m_hFont, probe.label);
    const auto width = [&](std::u16string_view text) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromUtf16(text.data(), text.size()))));
    };
    // Each row: what should show, and the label just wide enough for it (and not for one more
    // character of the folder).
    const std::u16string_view rows[] = {
        path,
        u"/media/card/Rio Verde 2024/Transe.../RioVerde_003_r.000",
        u"/media/card/R.../RioVerde_003_r.000",
        u"/.../RioVerde_003_r.000",
        u".../RioVerde_003_r.000",
    };
    for (std::u16string_view shown : rows) {
        SCOPED_TRACE(std::string(shown.begin(), shown.end()));
        LabelOnPage on(QSize(width(shown) + 1, 24));
        on.label->m_item = CStyledText(path, 0, ui::kSystemColorMarker);
        on.label->m_bPathEllipsis = true;
        const QImage shot = on.Shot();
        EXPECT_EQ(shot, Expected(*on.label, shown));
        // Nothing is cut at the right edge: the last column is background.
        EXPECT_EQ(CountColor(shot, Qt::white, QRect(shot.width() - 1, 0, 1, shot.height())), shot.height());
    }
    // Without the flag the path is drawn whole in a smaller font, down to the smallest readable
    // size; what does not fit even then is cut off by the label's edge.
    LabelOnPage plain(QSize(120, 24));
    plain.label->m_item = CStyledText(path, 0, ui::kSystemColorMarker);
    const QImage whole = plain.Shot();  // first: the label makes its font as it paints
    EXPECT_EQ(whole, Expected(*plain.label, path, ui::DT_SHRINKTOFIT));
    EXPECT_NE(whole, Expected(*plain.label, path)) << "drawn smaller than the label's font";
}

// A value box draws its value in one pass when it fits and again smaller when it does not: the
// picture is DrawText's shrinking one either way, over the label's back and the item's own back.
TEST(LabelPixels, AValueThatFitsOrNotLooksAsDrawTextShrinksIt) {
    struct Case {
        const char* what;
        int width;
        std::u16string_view text;
        uint32_t back;  // the item's back colour
    };
    const Case cases[] = {
        {"fits with room", 160, u"-1234.567", ui::kSystemColorMarker},
        {"fits on its own back", 160, u"-1234.567", kBlue},
        {"a pixel or so too wide", 70, u"-1234.567", ui::kSystemColorMarker},
        {"much too wide, on its own back", 40, u"-13660.087", kBlue},
        {"too wide even at the smallest size", 8, u"-13660.087", kBlue},
        {"nothing", 60, u"", kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelOnPage on(QSize(c.width, 24), ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
        on.label->SetBackColor(kYellow);
        on.label->m_item = CStyledText(std::u16string(c.text), kRed, c.back);
        const QImage shot = on.Shot();

        QImage expected(shot.size(), QImage::Format_RGB32);
        expected.fill(QColor(255, 255, 0));
        QPainter painter(&expected);
        painter.setClipRect(expected.rect());
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(ui::ColorFromRef(c.back == ui::kSystemColorMarker ? kYellow : c.back));
        painter.setPen(QColor(255, 0, 0));
        painter.setFont(on.label->m_hFont);
        QRect area = expected.rect();
        ui::DrawText(painter, c.text, area, on.label->m_uFormat | ui::DT_SHRINKTOFIT);
        painter.end();
        EXPECT_EQ(shot, expected);
    }
}

TEST(LabelPixels, AnItemOnTheButtonFaceShowsTheLabelsBackAndAnItemsOwnBackShowsBehindItsText) {
    LabelOnPage on(QSize(160, 30));
    on.label->SetBackColor(kYellow);
    on.label->m_item = CStyledText(u"    ", 0, ui::kSystemColorMarker);  // blanks: only the back colour
    QImage shot = on.Shot();
    EXPECT_EQ(CountColor(shot, QColor(255, 255, 0)), shot.width() * shot.height());

    on.label->m_item = CStyledText(u"    ", 0, kBlue);
    shot = on.Shot();
    const QRect cell = InkBox(shot, QColor(255, 255, 0));  // the text's cell, painted opaque
    EXPECT_EQ(cell.topLeft(), QPoint(0, 0));
    EXPECT_GT(cell.width(), 8);
    EXPECT_LT(cell.width(), shot.width() / 2);
    EXPECT_EQ(CountColor(shot, QColor(0, 0, 255), cell), cell.width() * cell.height());

    // Red bold text, centred both ways as value boxes show it.
    on.label->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    on.label->m_item = CStyledText(u"12.5", kRed | kTextBold, ui::kSystemColorMarker);
    shot = on.Shot();
    const QRect ink = InkBox(shot, QColor(255, 255, 0));
    EXPECT_NEAR(ink.center().x(), shot.width() / 2, 2);
    EXPECT_NEAR(ink.center().y(), shot.height() / 2, 3);
    EXPECT_GT(CountColor(shot, QColor(255, 0, 0), ink), 20);
    EXPECT_TRUE(on.label->m_hFont.bold());
    EXPECT_FALSE(on.label->m_hFont.italic());
}

TEST(LabelPixels, TheFontComesFromTheWindowOrTheClientArea) {
    // A window font: the text is drawn at that font's size.
    LabelOnPage on(QSize(120, 60));
    on.label->m_item = CStyledText(u"H", kTextItalic | kTextUnderline, ui::kSystemColorMarker);
    QRect ink = InkBox(on.Shot(), Qt::white);
    EXPECT_LT(ink.height(), 20);
    EXPECT_TRUE(on.label->m_hFont.italic());
    EXPECT_TRUE(on.label->m_hFont.underline());

    // Sized to the client: the cell is the client's height.
    on.label->m_bFontFromRect = true;
    on.Shot();
    const QFontMetricsF metrics(on.label->m_hFont);
    EXPECT_LE(metrics.ascent() + metrics.descent(), 60.5);
    EXPECT_GT(metrics.ascent() + metrics.descent(), 55.0);

    // A window without any font: "Arial" as tall as the client, characters as wide as it.
    CLabelCtrl bare;
    bare.SetBackColor(MakeColorRef(255, 255, 255));
    bare.m_item = CStyledText(u"l", 0, ui::kSystemColorMarker);
    bare.resize(30, 60);
    const QRect narrow = InkBox(Shot(bare), Qt::white);
    EXPECT_TRUE(bare.m_hFont.families().contains(QStringLiteral("Liberation Sans")));
    EXPECT_GT(narrow.height(), 30);  // a tall letter, from a font of about 60 pixels
    bare.resize(90, 60);
    const QRect wide = InkBox(Shot(bare), Qt::white);
    EXPECT_NEAR(wide.height(), narrow.height(), 1);
    EXPECT_GT(wide.width(), narrow.width() * 2);  // three times the client width, stretched with it
}

// Nothing of a label's last drawing (its font, the size a value took to fit) shows through: after
// each change it looks as a label drawn for the first time in the same state.
TEST(LabelPixels, ALabelDrawnBeforeAndChangedLooksAsOneDrawnAnew) {
    struct State {
        QSize size{48, 30};
        int pagePixels = 16;
        bool bold = false;
        bool fromRect = false;
        std::u16string text = u"-1234.567";  // too wide for 48 pixels at 16: drawn smaller
    };
    struct Case {
        const char* what;
        void (*change)(State&);
    };
    const Case cases[] = {
        {"the same again", [](State&) {}},
        {"wider: the value fits", [](State& s) { s.size = QSize(200, 30); }},
        {"the page's font grows, in room enough", [](State& s) {
             s.size = QSize(200, 30);
             s.pagePixels = 22;
         }},
        {"bold", [](State& s) { s.bold = true; }},
        {"the font from the client's height, in room enough", [](State& s) {
             s.size = QSize(200, 30);
             s.fromRect = true;
         }},
        {"a shorter value", [](State& s) { s.text = u"1.5"; }},
    };
    const auto apply = [](LabelOnPage& on, const State& s) {
        on.page.setFont(ui::FaceFont(u"Arial", s.pagePixels));
        on.label->resize(s.size);
        on.label->m_bFontFromRect = s.fromRect;
        on.label->m_item = CStyledText(s.text, s.bold ? kTextBold : 0u, ui::kSystemColorMarker);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const State first;
        LabelOnPage drawnBefore(first.size, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
        apply(drawnBefore, first);
        drawnBefore.Shot();
        State changed = first;
        c.change(changed);
        apply(drawnBefore, changed);

        LabelOnPage fresh(changed.size, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
        apply(fresh, changed);
        EXPECT_EQ(drawnBefore.Shot(), fresh.Shot());
    }
}

// A value box gets a result with every ensemble: the label is drawn again when what it shows
// changed (its text, its style or its back colour), and not when it got the same again; what the
// screen shows is always what the label holds.
TEST(LabelPixels, ALabelIsDrawnAgainWhenWhatItShowsChangesAndOnlyThen) {
    LabelOnPage on(QSize(140, 30), ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    on.page.show();
    test::PaintCount paints(*on.label);
    on.label->SetItem(CStyledText(u"12.50", 0, kYellow));
    QApplication::processEvents();
    struct Step {
        const char* what;
        CStyledText item;
        bool drawn;
    };
    const Step steps[] = {
        {"the same value again", CStyledText(u"12.50", 0, kYellow), false},
        {"a new value", CStyledText(u"12.75", 0, kYellow), true},
        {"the same value in bold", CStyledText(u"12.75", kTextBold, kYellow), true},
        {"the same value in red", CStyledText(u"12.75", kRed | kTextBold, kYellow), true},
        {"the same value on another back colour", CStyledText(u"12.75", kRed | kTextBold, kBlue), true},
        {"all of it again", CStyledText(u"12.75", kRed | kTextBold, kBlue), false},
        {"nothing", CStyledText(u"", 0, kBlue), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = paints.count;
        on.label->SetItem(step.item);
        QApplication::processEvents();
        EXPECT_EQ(paints.count > before, step.drawn);
        EXPECT_EQ(on.label->m_item, step.item);
        EXPECT_EQ(test::OnScreen(*on.label), Shot(*on.label));  // the screen is not behind the label
    }
}

}  // namespace
}  // namespace velmora::pages
