// What Qt draws for the program keeps the page metrics' sizes: message boxes, menus, the menu bar,
// check boxes and plain dialogs have controls one can tap and texts one can read; texts too long
// for their place show whole in a smaller font (drawn ones and laid-out ones alike).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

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

}  // namespace
}  // namespace velmora::ui
