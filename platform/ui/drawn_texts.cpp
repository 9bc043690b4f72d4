/*
 * Keeps, per widget, the texts painted on it while recording is on, and drops them once they may
 * no longer be on the screen. NoteDrawnText adds an entry as a text is painted; an event filter on
 * the application removes entries on paint, resize and hide, before the widget handles the event
 * itself. DrawnTexts returns a copy taken under the lock, so a caller can read it while painting
 * goes on.
 */
#include "platform/ui/drawn_texts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace velmora::ui {
namespace {

std::atomic<bool> g_recording{false};
std::mutex g_mutex;
std::map<const QWidget*, std::vector<DrawnText>> g_texts;  // guarded by g_mutex
thread_local QWidget* t_owner = nullptr;

// A repaint forgets what the widget drew in the repainted area: it is drawn again (or not) now.
class RepaintWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget resized or hidden shows nothing of what it drew before until it paints again.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Hide) && watched->isWidgetType()) {
            std::lock_guard lock(g_mutex);
            if (auto found = g_texts.find(static_cast<QWidget*>(watched)); found != g_texts.end()) found->second.clear();
        } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            std::lock_guard lock(g_mutex);
            // An empty room intersects no area, so such a text goes at the next paint of the
            // widget, wherever that is; the intersection test alone would keep it.
            if (auto found = g_texts.find(static_cast<QWidget*>(watched)); found != g_texts.end())
                std::erase_if(found->second, [&](const DrawnText& t) { return t.room.isEmpty() || area.intersects(t.room); });
        }
        return false;
    }
};

// Becomes null when the application deletes its child, so recording can be turned on again under a
// new application.
QPointer<RepaintWatcher> g_watcher;

}  // namespace

void RecordDrawnTexts(bool on) {
    g_recording = on;
    if (on && !g_watcher && qApp) {
        g_watcher = new RepaintWatcher;
        g_watcher->setParent(qApp);
        qApp->installEventFilter(g_watcher);
    } else if (!on) {
        delete g_watcher.data();
        std::lock_guard lock(g_mutex);
        g_texts.clear();
    }
}

std::vector<DrawnText> DrawnTexts(const QWidget* widget) {
    std::lock_guard lock(g_mutex);
    const auto found = g_texts.find(widget);
    return found == g_texts.end() ? std::vector<DrawnText>{} : found->second;
}

// Owners nest per thread: the previous one comes back on destruction, so they must end in reverse
// order of creation.
DrawnTextOwner::DrawnTextOwner(QWidget* widget) : previous_(t_owner) { t_owner = widget; }
DrawnTextOwner::~DrawnTextOwner() { t_owner = previous_; }

QRect GlyphReach(const QFontMetrics& metrics, const QRect& lines, const QString& text) {
    if (text.contains(u'\n') || lines.height() >= 2 * metrics.height()) return lines;
    const QRect ink = metrics.tightBoundingRect(text);
    // The ink rectangle is relative to the baseline, which lies one ascent below the line's top.
    // With top 10, ascent 12 and ink from -9 with height 9, the result starts at 13 and is 9 high.
    return QRect(lines.left(), lines.top() + metrics.ascent() + ink.top(), lines.width(), ink.height());
}

void NoteDrawnText(const QPainter& painter, const QRect& rect, bool clipped, const QRect& needed, const QString& text) {
    if (!g_recording || text.isEmpty()) return;
    QPaintDevice* device = painter.device();
    // A painter on a widget names its own widget; the thread's owner counts just for other
    // devices, such as an image.
    QWidget* widget = device && device->devType() == QInternal::Widget ? static_cast<QWidget*>(device) : t_owner;
    if (!widget) return;
    const QTransform& world = painter.transform();
    DrawnText drawn;
    // Text that is not clipped may run past its rectangle, so its room is the whole widget.
    drawn.room = clipped ? world.mapRect(rect) : widget->rect();
    if (painter.hasClipping()) drawn.room &= world.mapRect(painter.clipBoundingRect()).toAlignedRect();
    drawn.room &= widget->rect();
    drawn.needed = world.mapRect(GlyphReach(painter.fontMetrics(), needed, text));
    drawn.text = text;
    drawn.pixelSize = QFontInfo(painter.font()).pixelSize();
    std::lock_guard lock(g_mutex);
    auto [entry, added] = g_texts.try_emplace(widget);
    if (added) {
        // Without this, a later widget at the same address would inherit these texts.
        QObject::connect(widget, &QObject::destroyed, [widget] {
            std::lock_guard inner(g_mutex);
            g_texts.erase(widget);
        });
    }
    // A text drawn again in the same place replaces the one before.
    std::erase_if(entry->second, [&](const DrawnText& t) { return t.room == drawn.room; });
    entry->second.push_back(std::move(drawn));
}

}  // namespace velmora::ui
