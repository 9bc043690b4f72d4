// The screen listing an outside driver clicks by: every place it gives must be where the control
// really is on the screen, or the driver's clicks land beside it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>
#include <string>
#include <vector>

#include "app/test_control.h"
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
        if (fields.size() == 11 && fields[0] == kind && fields[10] == text) return &fields;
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

}  // namespace
}  // namespace velmora::app
