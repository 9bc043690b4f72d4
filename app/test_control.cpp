#include "app/test_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "platform/ui/windows.h"

namespace velmora::app {
namespace {

std::string OneLine(const QString& text) {
    std::string out;
    for (const char c : text.toStdString()) {
        if (c == '\n') out += "\\n";
        else if (c == '\t' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

void Line(std::ostringstream& out, const char* kind, const QWidget* owner, int id, QRect rect, bool enabled, int depth,
          const QString& text, bool current = false) {
    rect.moveTopLeft(owner->mapToGlobal(rect.topLeft()));
    out << kind << '\t' << owner->metaObject()->className() << '\t' << id << '\t' << rect.x() << '\t' << rect.y()
        << '\t' << rect.width() << '\t' << rect.height() << '\t' << (enabled ? 1 : 0) << '\t' << depth << '\t'
        << (current ? 1 : 0) << '\t' << OneLine(text) << '\n';
}

QString TextOf(const QWidget* widget) {
    if (widget->isWindow()) return widget->windowTitle();
    const QVariant text = widget->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

void DescribeRows(std::ostringstream& out, const QAbstractItemView* view, const QModelIndex& parent, int depth) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex first = model->index(row, 0, parent);
        const QRect place = view->visualRect(first);
        if (parent.isValid() && place.isEmpty()) continue;  // in a closed branch
        QStringList cells;
        for (int column = 0; column < model->columnCount(parent); ++column)
            cells << model->index(row, column, parent).data().toString();
        Line(out, "row", view->viewport(), row, place, true, depth, cells.join(QStringLiteral(" | ")));
        if (model->hasChildren(first) && depth < 16) DescribeRows(out, view, first, depth + 1);
    }
}

void Describe(std::ostringstream& out, const QWidget* widget, int depth) {
    const QRect own(QPoint(0, 0), widget->size());
    Line(out, widget->isWindow() ? "window" : "widget", widget, ui::ControlId(widget), own, widget->isEnabled(), depth,
         TextOf(widget));
    // Menu items: the menu bar's titles and an open menu's entries.
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        for (QAction* action : bar->actions())
            if (action->isVisible()) Line(out, "item", widget, 0, bar->actionGeometry(action), action->isEnabled(), depth + 1,
                                              action->text());
    } else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                Line(out, "item", widget, 0, menu->actionGeometry(action), action->isEnabled(), depth + 1,
                     action->text());
    }
    // The rows of a list, their cells' texts joined by " | "; in a tree, the rows of open branches.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model())
        DescribeRows(out, view, QModelIndex(), depth + 1);
    // A tab view draws its own tabs: it says where they are through its meta-object.
    const QVariant captions = widget->property("tabCaptions");
    if (captions.isValid()) {
        const QStringList list = captions.toStringList();
        const int current = widget->property("currentTab").toInt();
        for (int index = 0; index < list.size(); ++index) {
            QRect rect;
            bool enabled = true;
            QMetaObject::invokeMethod(const_cast<QWidget*>(widget), "TabRect", Q_RETURN_ARG(QRect, rect), Q_ARG(int, index));
            QMetaObject::invokeMethod(const_cast<QWidget*>(widget), "IsTabEnabled", Q_RETURN_ARG(bool, enabled),
                                      Q_ARG(int, index));
            Line(out, "tab", widget, index, rect, enabled, depth + 1, list[index], index == current);
        }
    }
    for (const QObject* child : widget->children()) {
        const auto* sub = qobject_cast<const QWidget*>(child);
        if (sub && !sub->isWindow() && sub->isVisible()) Describe(out, sub, depth + 1);
    }
}

}  // namespace

std::string DescribeScreen() {
    std::ostringstream out;
    // The active window first: it is the one that takes the clicks (a modal dialog, a message box).
    QWidgetList windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w == QApplication::activeModalWidget(); });
    for (const QWidget* window : windows)
        if (window->isVisible()) Describe(out, window, 0);
    return out.str();
}

struct TestControl::State {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string pending;
    std::function<void(unsigned)> command;

    void Run(const std::string& line) {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (verb == "widgets" && !argument.empty()) {
            const std::string temporary = argument + ".part";
            std::ofstream(temporary) << DescribeScreen();
            std::rename(temporary.c_str(), argument.c_str());
        } else if (verb == "command" && !argument.empty()) {
            command(static_cast<unsigned>(std::strtoul(argument.c_str(), nullptr, 10)));
        }
    }

    void Read() {
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
        }
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            Run(line);  // may run a nested event loop (a dialog), which reads on
        }
    }
};

TestControl::TestControl(std::function<void(unsigned)> command) {
    const char* path = std::getenv("VELMORA_TEST_CONTROL");
    if (!path || !*path) return;
    // Opened for writing too, so that the FIFO never reads as ended between two writers.
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    state_ = std::make_unique<State>();
    state_->fd = fd;
    state_->command = std::move(command);
    state_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, [state = state_.get()] { state->Read(); });
}

TestControl::~TestControl() {
    if (!state_) return;
    state_->notifier.reset();
    ::close(state_->fd);
}

}  // namespace velmora::app
