#include "app/test_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include "platform/ui/application.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/metrics.h"
#include "platform/ui/text_fit.h"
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

// How a text fits its place: the size its glyphs need, the room it has (in the owner's
// coordinates) and its font's em height in pixels. Unmeasured texts are written as -1.
struct Fit {
    QSize need{-1, -1};
    QRect room{0, 0, -1, -1};
    int pixels = -1;
    int fits = -1;  // 1 when the text shows whole, 0 when it is cut
    bool Measured() const { return need.width() >= 0 && room.width() >= 0; }
};

void Line(std::ostringstream& out, const char* kind, const QWidget* owner, int id, QRect rect, bool enabled, int depth,
          const QString& text, bool current = false, const Fit& fit = {}) {
    rect.moveTopLeft(owner->mapToGlobal(rect.topLeft()));
    out << kind << '\t' << owner->metaObject()->className() << '\t' << id << '\t' << rect.x() << '\t' << rect.y()
        << '\t' << rect.width() << '\t' << rect.height() << '\t' << (enabled ? 1 : 0) << '\t' << depth << '\t'
        << (current ? 1 : 0) << '\t' << OneLine(text) << '\t' << fit.need.width() << '\t' << fit.need.height() << '\t'
        << fit.room.width() << '\t' << fit.room.height() << '\t' << fit.pixels << '\t'
        << (fit.fits >= 0 || !fit.Measured() ? fit.fits
                                             : int{fit.need.width() <= fit.room.width() && fit.need.height() <= fit.room.height()})
        << '\n';
}

int PixelsOf(const QFont& font) { return QFontInfo(font).pixelSize(); }

// The room and need of the text of a control Qt draws itself (labels, buttons, group boxes'
// titles); nothing for controls that draw their texts themselves (those are listed as they drew them).
std::optional<Fit> MeasureText(const QWidget* widget) {
    if (!ui::DrawnTexts(widget).empty()) return std::nullopt;
    const std::optional<ui::TextFit> measured = ui::MeasureControlText(widget);
    if (!measured) return std::nullopt;
    return Fit{measured->need, measured->room, PixelsOf(widget->font()), measured->Fits() ? 1 : 0};
}

// A cell of a list Qt draws: the room its text has beside its icon, within the cell's margins.
Fit MeasureCell(const QAbstractItemView* view, const QModelIndex& index, const QRect& cell) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cell;
    option.font = view->font();
    option.text = index.data().toString();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (const QVariant decoration = index.data(Qt::DecorationRole); !decoration.isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        // An icon is drawn no larger than its own pictures, as the list's delegate draws it.
        if (decoration.canConvert<QIcon>()) option.decorationSize = decoration.value<QIcon>().actualSize(option.decorationSize);
    }
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    Fit fit;
    fit.room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    fit.need = QFontMetrics(option.font).size(0, option.text) + QSize(2 * margin, 0);
    fit.pixels = PixelsOf(option.font);
    return fit;
}

// The ink of a picture of a menu's or the menu bar's item: the columns from the first that stands
// out from the item's background to the last, in device-independent pixels, with the background's
// and the ink's colours. A pixel stands out by half the picture's strongest contrast, so that the
// grey text of a disabled item counts as fully as the black of an enabled one. The item's own
// edges (a frame, a separator line) are left out: a few pixels on every side.
struct Ink {
    int width = 0;
    QRgb background = qRgb(255, 255, 255);
    QRgb colour = qRgb(0, 0, 0);
};

int EdgeOf(double ratio) { return std::max(3, static_cast<int>(std::lround(3 * ratio))); }

Ink InkOf(const QImage& picture, double ratio) {
    Ink ink;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int edge = EdgeOf(ratio);
    if (image.isNull() || image.width() <= 2 * edge || image.height() <= 2 * edge) return ink;
    ink.background = image.pixel(image.width() - 1 - edge, image.height() / 2);
    const int background = qGray(ink.background);
    const auto at = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; };
    int strongest = 0;
    for (int y = edge; y < image.height() - edge; ++y)
        for (int x = edge; x < image.width() - edge; ++x)
            if (const int contrast = std::abs(qGray(at(x, y)) - background); contrast > strongest) {
                strongest = contrast;
                ink.colour = at(x, y);
            }
    const int threshold = std::max(24, strongest / 2);
    int first = image.width(), last = -1;
    for (int y = edge; y < image.height() - edge; ++y)
        for (int x = edge; x < image.width() - edge; ++x)
            if (std::abs(qGray(at(x, y)) - background) > threshold)
                first = std::min(first, x), last = std::max(last, x);
    if (last >= first) ink.width = static_cast<int>(std::lround((last - first + 1) / std::max(1.0, ratio)));
    return ink;
}

// How a menu's or the menu bar's item shows its text, both sides measured alike: the ink the text
// takes in its place on the screen (the widget drawn, not a copy of the style's drawing) is its
// room; the ink the same text takes drawn whole, in the item's font and colours, is its need. A
// text elided ("Lo...") or cut inks less than it needs; one shown whole inks what it needs.
Fit MeasureMenuItem(const QWidget* owner, const QAction* action, const QRect& place) {
    const QFont font = action->font().resolve(owner->font());
    const QFontMetrics metrics(font);
    const QString shown = QString(action->text()).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    Fit fit;
    fit.pixels = PixelsOf(font);
    if (place.isEmpty()) return fit;
    const QPixmap grabbed = const_cast<QWidget*>(owner)->grab(place);
    const double ratio = grabbed.devicePixelRatio();
    const Ink inPlace = InkOf(grabbed.toImage(), ratio);
    // The text drawn whole, beside nothing else, with the edges the measure leaves out around it.
    const int edge = static_cast<int>(std::ceil(EdgeOf(ratio) / std::max(1.0, ratio)));
    QImage whole(QSize(metrics.horizontalAdvance(shown) + 4 * edge + 8, place.height()) * ratio, QImage::Format_RGB32);
    whole.setDevicePixelRatio(ratio);
    // The screen's dots per inch, so that a font given in points has the size it has there.
    whole.setDotsPerMeterX(static_cast<int>(std::lround(owner->logicalDpiX() / 0.0254)));
    whole.setDotsPerMeterY(static_cast<int>(std::lround(owner->logicalDpiY() / 0.0254)));
    whole.fill(inPlace.background);
    {
        QPainter painter(&whole);
        // Every property as the item has it, none taken from the picture's own default font.
        QFont drawn = font;
        drawn.setResolveMask(QFont::AllPropertiesResolved);
        painter.setFont(drawn);
        painter.setPen(QColor(inPlace.colour));
        painter.drawText(QRect(2 * edge + 4, 0, metrics.horizontalAdvance(shown) + 4, place.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    fit.need = QSize(InkOf(whole, ratio).width, metrics.height());
    fit.room = QRect(place.topLeft(), QSize(inPlace.width, place.height()));
    fit.fits = fit.need.width() <= fit.room.width() && fit.need.height() <= fit.room.height() ? 1 : 0;
    return fit;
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
        // A row is there to be tapped unless its list says its rows are only read.
        const QVariant tapped = view->property("touchRows");
        Line(out, "row", view->viewport(), row, place, view->isEnabled() && (!tapped.isValid() || tapped.toBool()), depth,
             cells.join(QStringLiteral(" | ")));
        // Each cell Qt draws (a list that draws its own cells lists them as drawn texts).
        if (ui::DrawnTexts(view->viewport()).empty()) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QRect cell = view->visualRect(index);
                if (cells[column].isEmpty() || !cell.intersects(view->viewport()->rect())) continue;
                Line(out, "cell", view->viewport(), column, cell, true, depth + 1, cells[column], false,
                     MeasureCell(view, index, cell));
            }
        }
        if (model->hasChildren(first) && depth < 16) DescribeRows(out, view, first, depth + 1);
    }
}

// The room of a text drawn on `widget`: the room its drawing took, but on a header's sections no
// more than a header Qt draws gives a caption (the section less the header's margin on either side,
// where the lines between the sections stand), whatever room the drawing took: a caption drawn up to
// the section's edges runs under those lines.
QRect CaptionRoom(const QWidget* widget, const QRect& room) {
    const auto* header = qobject_cast<const QHeaderView*>(widget->parentWidget());
    if (!header || header->viewport() != widget) return room;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    if (header->orientation() == Qt::Vertical)
        return room & QRect(margin, room.top(), widget->width() - 2 * margin, room.height());
    const int section = header->logicalIndexAt(room.center().x());
    if (section < 0) return room;
    const int start = header->sectionViewportPosition(section);
    return room & QRect(start + margin, room.top(), header->sectionSize(section) - 2 * margin, room.height());
}

void Describe(std::ostringstream& out, const QWidget* widget, int depth) {
    const QRect own(QPoint(0, 0), widget->size());
    Line(out, widget->isWindow() ? "window" : "widget", widget, ui::ControlId(widget), own, widget->isEnabled(), depth,
         TextOf(widget), false, MeasureText(widget).value_or(Fit{}));
    // The texts the control drew itself, each where it shows and with the room it had.
    for (const ui::DrawnText& drawn : ui::DrawnTexts(widget)) {
        if (drawn.room.isEmpty() && drawn.needed.isEmpty()) continue;
        const QRect room = CaptionRoom(widget, drawn.room);
        Line(out, "text", widget, ui::ControlId(widget), room, widget->isEnabled(), depth + 1, drawn.text, false,
             Fit{drawn.needed.size(), room, drawn.pixelSize, room.contains(drawn.needed) ? 1 : 0});
    }
    // The sections of a header Qt draws.
    if (const auto* header = qobject_cast<const QHeaderView*>(widget); header && header->model() &&
                                                                        ui::DrawnTexts(header->viewport()).empty()) {
        const QFontMetrics metrics(header->font());
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const QString caption = header->model()->headerData(section, header->orientation()).toString();
            const QRect place = header->orientation() == Qt::Horizontal
                                    ? QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                                            header->height())
                                    : QRect(0, header->sectionViewportPosition(section), header->width(),
                                            header->sectionSize(section));
            if (caption.isEmpty() || !place.intersects(header->viewport()->rect())) continue;
            Fit fit;
            fit.room = place;
            fit.need = metrics.size(0, caption) + QSize(2 * margin, 0);
            fit.pixels = PixelsOf(header->font());
            Line(out, "cell", header->viewport(), section, place, true, depth + 1, caption, false, fit);
        }
    }
    // Menu items: the menu bar's titles and an open menu's entries, each with how its text shows.
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        for (QAction* action : bar->actions())
            if (action->isVisible()) {
                const QRect place = bar->actionGeometry(action);
                Line(out, "item", widget, 0, place, action->isEnabled(), depth + 1, action->text(), false,
                     MeasureMenuItem(bar, action, place));
            }
    } else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator()) {
                const QRect place = menu->actionGeometry(action);
                Line(out, "item", widget, 0, place, action->isEnabled(), depth + 1, action->text(), false,
                     MeasureMenuItem(menu, action, place));
            }
    }
    // The rows of a list, their cells' texts joined by " | "; in a tree, the rows of open branches.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model())
        DescribeRows(out, view, QModelIndex(), depth + 1);
    // A grid draws its own check boxes: it says where they are, each tapped as a control.
    if (const QVariant boxes = widget->property("checkBoxes"); boxes.isValid())
        for (const QVariant& box : boxes.toList())
            Line(out, "check", widget, 0, box.toRect(), widget->isEnabled(), depth + 1, QString());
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
    // The screen and the smallest touch target and text the page metrics allow on it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const ui::PageMetrics metrics(1.0, ui::ScreenFacts::Of(nullptr));
        const QRect place = screen->geometry();
        // "waiting N": the GUI thread is in its Nth wait for a worker and holds the operator's input
        // back until it is over.
        out << "screen\tQScreen\t0\t" << place.x() << '\t' << place.y() << '\t' << place.width() << '\t'
            << place.height() << "\t1\t0\t0\ttouch " << metrics.MinimumTouchTarget() << " text "
            << metrics.MinimumTextPixels();
        if (const uint64_t wait = ui::CurrentWaitWithEvents()) out << " waiting " << wait;
        out << '\n';
    }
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
        } else if (verb == "texts" && (argument == "on" || argument == "off")) {
            ui::RecordDrawnTexts(argument == "on");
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
    ui::RecordDrawnTexts(true);  // so that the listing can say how the drawn texts fit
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
