// A way in for acceptance runs that drive the real program from outside, through the X server:
// with VELMORA_TEST_CONTROL naming a FIFO, the program reads lines from it on the GUI thread (in
// every event loop, a modal dialog's too):
//   widgets FILE   writes what is on the screen to FILE: one line per visible window, control,
//                  tab of a tab view, menu item, list row and shown text, with its place on the
//                  screen, so that the driver can click it where an operator would and check
//                  that it can be read and tapped; the file appears whole
//   command ID     runs a command of the main window as its menu or toolbar gives it
//   texts on|off   notes what owner-drawn controls draw as text (on from the start), or stops
//                  (a benchmark measures the program as the operator runs it, with nothing noted)
// Nothing is read or written while the variable is unset.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velmora::app {

// One line of the "widgets" listing, tab-separated: kind (screen, window, widget, tab, item, row,
// cell, text, check: a check box a list draws), class name, control id (a tab's or a list row's
// index, a cell's column), left, top, width, height (global pixels), 1 when enabled, depth below
// its window, 1 for the current tab,
// the text (line breaks as \n; a row's cells joined by " | "), then how the text fits: the width
// and height its glyphs need, the width and height of the room it has, its font's em height in
// pixels, and 1 when it shows whole, 0 when it is cut (-1 where the text is not measured; a drawn
// text is cut when its glyphs reach past its room, wherever they stand; a menu's item measures
// its room and its need alike, as the ink its text takes on the screen and drawn whole). A text
// called whole never needs more than its room. A window comes with its visible controls after
// it, each control before its own; the active modal window comes first. The first line is the
// screen, its text "touch N text M": the smallest touch target and text size in pixels there.
// A "text" line is a text a control drew itself, placed where it may show (its room); a "cell" is a
// cell of a list or a section of a header that Qt draws. A caption on a header's section, drawn by
// Qt or by the header itself, has its section less the header's margin on either side as its room,
// whatever room its drawing took: one drawn up to the lines between the sections is cut.
std::string DescribeScreen();

class TestControl {
public:
    // Listens on the FIFO when the variable names one; `command` runs a command id.
    explicit TestControl(std::function<void(unsigned)> command);
    ~TestControl();
    TestControl(const TestControl&) = delete;
    TestControl& operator=(const TestControl&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmora::app
