// The screen listing an outside driver clicks by: every place it gives must be where the control
// really is on the screen, or the driver's clicks land beside it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>
#include <string>
#include <vector>

#include "app/test_control.h"
#include "platform/ui/drawing.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/metrics.h"
#include "platform/ui/windows.h"

namespace velmora::app {
namespace {

std::vector<std::vector<std::string>> Lines(const std::string& listing) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

const std::vector<std::string>* Find(const std::vector<std::vector<std::string>>& lines, const std::string& kind,
                                     const std::string& text) {
    for (const auto& fields : lines)
        if (fields.size() == 17 && fields[0] == kind && fields[10] == text) return &fields;
    return nullptr;
}

QRect Place(const std::vector<std::string>& fields) {
    return QRect(std::stoi(fields[3]), std::stoi(fields[4]), std::stoi(fields[5]), std::stoi(fields[6]));
}

TEST(ScreenListing, GivesControlsMenuItemsAndOpenRowsWhereTheyAreOnTheScreen) {
    QDialog dialog;
    dialog.setWindowTitle("Save");
    dialog.move(40, 30);
    auto* layout = new QVBoxLayout(&dialog);
    auto* bar = new QMenuBar(&dialog);
    bar->addMenu("Tools");
    layout->setMenuBar(bar);
    auto* tree = new QTreeWidget(&dialog);
    auto* top = new QTreeWidgetItem(tree, QStringList{"vm"});
    new QTreeWidgetItem(top, QStringList{"My Documents"});
    auto* closed = new QTreeWidgetItem(tree, QStringList{"Storage Card"});
    new QTreeWidgetItem(closed, QStringList{"Hidden"});
    tree->expandItem(top);
    layout->addWidget(tree);
    auto* ok = new QPushButton("OK\tnow", &dialog);
    ui::SetControlId(ok, 1);
    layout->addWidget(ok);
    dialog.show();
    ok->setEnabled(false);

    const auto lines = Lines(DescribeScreen());
    const auto* window = Find(lines, "window", "Save");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Place(*window).topLeft(), dialog.mapToGlobal(QPoint(0, 0)));
    // Tabs and line breaks in a text never break the listing's fields.
    const auto* button = Find(lines, "widget", "OK now");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ((*button)[2], "1");
    EXPECT_EQ((*button)[7], "0");  // disabled
    EXPECT_EQ(Place(*button), QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
    const auto* item = Find(lines, "item", "Tools");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(Place(*item)));
    // Rows of an open branch are there, under their parent; a closed branch's are not.
    const auto* child = Find(lines, "row", "My Documents");
    ASSERT_NE(child, nullptr);
    const QRect childPlace = Place(*child);
    const QRect expected = tree->visualItemRect(top->child(0));
    EXPECT_EQ(childPlace, QRect(tree->viewport()->mapToGlobal(expected.topLeft()), expected.size()));
    EXPECT_GT(std::stoi((*child)[8]), std::stoi((*Find(lines, "row", "vm"))[8]));
    EXPECT_NE(Find(lines, "row", "Storage Card"), nullptr);
    EXPECT_EQ(Find(lines, "row", "Hidden"), nullptr);
}

// A control that draws its own text, as the page's labels and grids do.
class DrawnLabel : public QWidget {
public:
    explicit DrawnLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect box = rect();
        ui::DrawText(painter, text_.toStdU16String(), box, ui::DT_SINGLELINE | ui::DT_CENTER);
    }

private:
    QString text_;
};

TEST(ScreenListing, SaysOfEveryTextWhetherItShowsWholeAndOfTheScreenItsSmallestSizes) {
    ui::RecordDrawnTexts(true);
    QDialog dialog;
    dialog.resize(400, 300);
    auto* whole = new QLabel("Depth", &dialog);
    whole->setGeometry(10, 10, 200, 40);
    auto* cut = new QLabel("Average at Edge", &dialog);
    cut->setGeometry(10, 60, 30, 40);
    auto* number = new DrawnLabel("-13660.087", &dialog);
    number->setGeometry(10, 110, 20, 40);
    dialog.show();
    dialog.grab();  // painted

    const auto lines = Lines(DescribeScreen());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0][0], "screen");
    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(nullptr)).MinimumTouchTarget();
    const int text = ui::PageMetrics(1.0, ui::ScreenFacts::Of(nullptr)).MinimumTextPixels();
    EXPECT_EQ(lines[0][10], "touch " + std::to_string(touch) + " text " + std::to_string(text));
    // need width, need height, room width, room height, em height, whole.
    const auto* shown = Find(lines, "widget", "Depth");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ((*shown)[16], "1");
    EXPECT_LE(std::stoi((*shown)[11]), std::stoi((*shown)[13]));
    EXPECT_GT(std::stoi((*shown)[15]), 0);
    const auto* cutShort = Find(lines, "widget", "Average at Edge");
    ASSERT_NE(cutShort, nullptr);
    EXPECT_EQ((*cutShort)[16], "0");
    EXPECT_GT(std::stoi((*cutShort)[11]), std::stoi((*cutShort)[13]));
    const auto* drawn = Find(lines, "text", "-13660.087");
    ASSERT_NE(drawn, nullptr) << "a text the control drew itself is listed where it shows";
    EXPECT_EQ((*drawn)[16], "0");
    EXPECT_EQ(Place(*drawn), QRect(number->mapToGlobal(QPoint(0, 0)), number->size()));
    ui::RecordDrawnTexts(false);
}

// A header that draws its captions itself, on faces whose frame lines stand at the sections' edges,
// each caption in its section less `inset` on either side.
class DrawnHeader : public QHeaderView {
public:
    DrawnHeader(int inset, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), inset_(inset) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        QRect box = rect.adjusted(inset_, 0, -inset_, 0);
        const QString caption = model()->headerData(section, orientation()).toString();
        ui::DrawText(*painter, caption.toStdU16String(), box, ui::DT_SINGLELINE | ui::DT_CENTER | ui::DT_VCENTER);
    }

private:
    int inset_;
};

// A caption on a header's section has the room a header Qt draws gives it (the section less the
// header's margin on either side), whatever room its drawing took: one drawn up to its section's
// edges runs under the lines between the sections and is cut; one that keeps the margin, whole.
TEST(ScreenListing, AHeadersCaptionHasItsSectionLessTheMarginsWhateverItsDrawingTook) {
    ui::RecordDrawnTexts(true);
    const QString caption = "% Rated Q";
    struct Case {
        const char* what;
        int slack;  // the section's width beyond the caption's, in margins
        int inset;  // where the drawing put the caption's room, in margins
        const char* whole;
    };
    for (const Case& c : {Case{"drawn over the section's edges", 0, 0, "0"},
                          Case{"as wide as its room, which keeps the margins", 2, 1, "1"},
                          Case{"centred in a section with room to spare", 2, 0, "1"}}) {
        SCOPED_TRACE(c.what);
        QDialog dialog;
        dialog.resize(400, 200);
        auto* tree = new QTreeWidget(&dialog);
        tree->setGeometry(0, 0, 400, 200);
        const int margin = tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree->header());
        auto* header = new DrawnHeader(c.inset * margin, tree);
        tree->setHeader(header);
        tree->setHeaderLabels({caption, "CF"});
        header->setStretchLastSection(false);
        header->resizeSection(0, QFontMetrics(header->font()).horizontalAdvance(caption) + c.slack * margin);
        dialog.show();
        dialog.grab();  // painted

        const auto lines = Lines(DescribeScreen());
        const auto* drawn = Find(lines, "text", caption.toStdString());
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ((*drawn)[16], c.whole);
        // The room it has lies within its section less the margins.
        const QRect section(header->viewport()->mapToGlobal(QPoint(margin, 0)),
                            QSize(header->sectionSize(0) - 2 * margin, header->height()));
        EXPECT_TRUE(section.contains(Place(*drawn))) << (*drawn)[3] << "," << (*drawn)[5];
    }
    ui::RecordDrawnTexts(false);
}

// A menu's items and the menu bar's titles say how their texts show: the room the style drew them
// in and whether they show whole. Qt's own style draws a tall item's text beside a check column as
// wide as most of its height, cutting "Load..." to "Lo..." in a large font: the listing says so.
// A check box a list draws itself is listed where it stands.
TEST(ScreenListing, MenuTextsHaveTheirNeedAndRoomAndDrawnCheckBoxesTheirPlace) {
    QDialog dialog;
    auto* bar = new QMenuBar(&dialog);
    bar->addMenu("File");
    bar->setGeometry(0, 0, 300, 40);
    auto* list = new QWidget(&dialog);
    list->setGeometry(10, 50, 200, 100);
    list->setProperty("checkBoxes", QVariantList{QRect(4, 6, 28, 30)});
    dialog.resize(320, 200);
    dialog.show();
    QMenu popup;
    popup.addAction("Load...");
    QFont font("Liberation Sans");
    font.setPixelSize(40);
    popup.setFont(font);
    popup.popup(QPoint(0, 0));
    QCoreApplication::processEvents();

    const auto lines = Lines(DescribeScreen());
    const auto* title = Find(lines, "item", "File");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(std::stoi((*title)[11]), 0) << "its need";
    EXPECT_GT(std::stoi((*title)[15]), 0) << "its font's size";
    EXPECT_EQ((*title)[16], "1");
    const auto* load = Find(lines, "item", "Load...");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(std::stoi((*load)[15]), 40);
    EXPECT_EQ((*load)[16], "0") << "drawn as \"Lo...\"";
    EXPECT_LT(std::stoi((*load)[13]), std::stoi((*load)[11])) << "less room than it needs";
    popup.hide();

    // A disabled item's grey text shows whole where it has the room.
    QMenu roomy;
    roomy.addAction("Save As...")->setEnabled(false);
    font.setPixelSize(20);
    roomy.setFont(font);
    roomy.setMinimumWidth(400);
    roomy.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    const auto shown = Lines(DescribeScreen());
    const auto* saveAs = Find(shown, "item", "Save As...");
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ((*saveAs)[7], "0") << "disabled";
    EXPECT_EQ((*saveAs)[16], "1") << "shown whole";
    EXPECT_GT(std::stoi((*saveAs)[13]), 0) << "the room its text shows in";
    roomy.hide();

    // The verdict and the numbers say the same of every item: whole where it needs no more than
    // its room, cut where it needs more.
    for (const auto* listing : {&lines, &shown})
        for (const auto& fields : *listing) {
            if (fields.size() != 17 || fields[0] != "item") continue;
            const bool within =
                std::stoi(fields[11]) <= std::stoi(fields[13]) && std::stoi(fields[12]) <= std::stoi(fields[14]);
            EXPECT_EQ(fields[16], within ? "1" : "0") << fields[10] << " needs " << fields[11] << "x" << fields[12]
                                                      << ", has " << fields[13] << "x" << fields[14];
        }

    bool listed = false;
    for (const auto& fields : lines)
        if (fields.size() == 17 && fields[0] == "check") {
            listed = true;
            EXPECT_EQ(Place(fields), QRect(list->mapToGlobal(QPoint(4, 6)), QSize(28, 30)));
        }
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace velmora::app
