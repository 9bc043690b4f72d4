// What Qt draws for the program keeps the page metrics' sizes: message boxes, menus, the menu bar,
// check boxes and plain dialogs have controls one can tap and texts one can read; texts too long
// for their place show whole in a smaller font (drawn ones and laid-out ones alike).
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionMenuItem>

#include "platform/ui/dialog_layout.h"
#include "platform/ui/drawing.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/metrics.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/touch_style.h"

namespace velmora::ui {
namespace {

class TouchStyle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseTouchStyle(); }
    int touch = TouchTargetFor(nullptr);
    int text = MinimumTextFor(nullptr);
};

TEST_F(TouchStyle, MessageBoxesMenusAndCheckBoxesCanBeTappedAndRead) {
    EXPECT_GE(QFontInfo(QApplication::font()).pixelSize(), text);

    QMessageBox box(QMessageBox::Warning, "Error", "Please, enter a valid value.", QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    QCoreApplication::processEvents();
    for (QAbstractButton* button : box.buttons()) {
        EXPECT_GE(button->width(), touch) << button->text().toStdString();
        EXPECT_GE(button->height(), touch) << button->text().toStdString();
    }

    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("File");
    QAction* notes = file->addAction("Edit Notes");
    file->addSeparator();
    QAction* exit = file->addAction("Exit Velmora");
    window.resize(480, 640);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GE(window.menuBar()->actionGeometry(file->menuAction()).height(), touch);
    // A short title stands beside others: it is as wide as the touch target too.
    EXPECT_GE(window.menuBar()->actionGeometry(file->menuAction()).width(), touch);
    file->popup(window.mapToGlobal(QPoint(0, 0)));
    QCoreApplication::processEvents();
    EXPECT_GE(file->actionGeometry(notes).height(), touch);
    EXPECT_GE(file->actionGeometry(exit).height(), touch);
    file->hide();

    QCheckBox check("Use");
    QPushButton button("OK");
    EXPECT_GE(check.sizeHint().height(), touch);
    EXPECT_GE(button.sizeHint().height(), touch);
    EXPECT_GE(button.sizeHint().width(), touch);
}

// A widget that draws one text in a narrow box, as a grid draws a cell.
class Cell : public QWidget {
public:
    Cell(QString text, uint32_t format) : text_(std::move(text)), format_(format) { resize(80, 30); }
    QString text_;
    uint32_t format_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = painter.font();
        font.setPixelSize(24);
        painter.setFont(font);
        QRect box = rect();
        DrawText(painter, text_.toStdU16String(), box, format_);
    }
};

TEST_F(TouchStyle, ADrawnNumberTooWideForItsCellIsShrunkNotCut) {
    RecordDrawnTexts(true);
    Cell plain("-13660.087", DT_CENTER | DT_SINGLELINE);
    Cell shrunk("-13660.087", DT_CENTER | DT_SINGLELINE | DT_SHRINKTOFIT);
    for (Cell* cell : {&plain, &shrunk}) {
        cell->show();
        cell->grab();
    }
    const std::vector<DrawnText> cut = DrawnTexts(&plain), whole = DrawnTexts(&shrunk);
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FALSE(cut[0].Fits()) << "at 24 px the number is wider than its 80 px";
    EXPECT_TRUE(whole[0].Fits());
    EXPECT_LT(whole[0].pixelSize, 24);
    EXPECT_GE(whole[0].pixelSize, text);
    // Drawn again, what was drawn before is forgotten: the listing shows what the screen shows.
    shrunk.text_ = "1.0";
    shrunk.grab();
    ASSERT_EQ(DrawnTexts(&shrunk).size(), 1u);
    EXPECT_EQ(DrawnTexts(&shrunk)[0].text, "1.0");
    EXPECT_EQ(DrawnTexts(&shrunk)[0].pixelSize, 24);
    RecordDrawnTexts(false);
    EXPECT_TRUE(DrawnTexts(&shrunk).empty());
}

TEST_F(TouchStyle, ALayoutShrinksALabelTooLongForItsPlaceAndGivesTheFontBackWhenThereIsRoom) {
    QWidget page;
    DialogLayout layout(&page, QSize(155, 171));
    auto* label = new QLabel("Average at Edge", &page);
    layout.Place(label, {5, 5, 40, 10});
    page.resize(480, 640);
    page.show();
    layout.Apply();
    const std::optional<TextFit> fit = MeasureControlText(label);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->Fits()) << fit->need.width() << " in " << fit->room.width();
    EXPECT_LT(QFontInfo(label->font()).pixelSize(), QFontInfo(page.font()).pixelSize());
    EXPECT_GE(QFontInfo(label->font()).pixelSize(), layout.Metrics().MinimumTextPixels());

    label->setText("Edge");
    layout.Apply();
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), QFontInfo(page.font()).pixelSize()) << "room again: the page font";
}

// A group box's title has the group's width: a title that fits there keeps the page's font, at
// every size the layout is drawn at (the style sizes the title's place to the title itself, which
// made a short title shrink to the smallest text now and then); one wider than the group shrinks.
TEST_F(TouchStyle, AGroupTitleKeepsThePageFontWhileItFitsTheGroupsWidth) {
    for (const char* title : {"Edge Section ", "Starting Edge of Water", "Ending Edge of Water"}) {
        for (const QSize size : {QSize(480, 640), QSize(481, 641), QSize(1280, 800), QSize(700, 900)}) {
            SCOPED_TRACE(std::string(title) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            QWidget page;
            DialogLayout layout(&page, QSize(160, 170));
            auto* group = new QGroupBox(title, &page);
            layout.Place(group, {3, 20, 154, 78});
            page.resize(size);
            page.show();
            layout.Apply();
            EXPECT_EQ(QFontInfo(group->font()).pixelSize(), QFontInfo(page.font()).pixelSize());
        }
    }
    QWidget page;
    DialogLayout layout(&page, QSize(160, 170));
    auto* narrow = new QGroupBox("Starting Edge of Water", &page);
    layout.Place(narrow, {3, 20, 40, 78});
    page.resize(480, 640);
    page.show();
    layout.Apply();
    const std::optional<TextFit> fit = MeasureControlText(narrow);
    ASSERT_TRUE(fit);
    EXPECT_LT(QFontInfo(narrow->font()).pixelSize(), QFontInfo(page.font()).pixelSize());
    EXPECT_LE(fit->room.width(), narrow->width());
}

// The columns a menu's item draws its text over in a place of a given width (0 for none).
int DrawnTextColumns(const QMenu& menu, QAction* action, int width) {
    QStyleOptionMenuItem option;
    option.initFrom(&menu);
    option.text = action->text();
    option.font = menu.font();
    option.fontMetrics = QFontMetrics(menu.font());
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.rect = QRect(0, 0, width, menu.actionGeometry(action).height());
    const auto draw = [&](const QString& text) {
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionMenuItem drawn = option;
        drawn.text = text;
        menu.style()->drawControl(QStyle::CE_MenuItem, &drawn, &painter, &menu);
        return image;
    };
    const QImage with = draw(option.text), without = draw(QString());
    int first = width, last = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < width; ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) first = std::min(first, x), last = std::max(last, x);
    return last < first ? 0 : last - first + 1;
}

// A menu in a large font (a page's captions at a laptop's size) has items tall enough for it, and
// wide enough that the style draws their texts whole: the check column it draws grows with an
// item's height, where it sizes the item for a narrow one ("Lo..." of "Load...").
TEST_F(TouchStyle, AMenuInALargeFontShowsItsTextsWhole) {
    for (const int pixels : {text, 20, 32, 40, 64}) {
        SCOPED_TRACE(std::to_string(pixels) + " px");
        QMenu menu;
        QAction* load = menu.addAction("Load...");
        QAction* graph = menu.addAction("Vel. Magnitude");
        QFont font("Liberation Sans");
        font.setPixelSize(pixels);
        menu.setFont(font);
        menu.popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        for (QAction* action : {load, graph}) {
            const int width = menu.actionGeometry(action).width();
            EXPECT_GE(menu.actionGeometry(action).height(), touch);
            EXPECT_EQ(DrawnTextColumns(menu, action, width), DrawnTextColumns(menu, action, width + 500))
                << action->text().toStdString() << " is cut in " << width << " px";
        }
        menu.hide();
    }
}

}  // namespace
}  // namespace velmora::ui
