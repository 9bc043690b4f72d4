// A drawing surface kept for a window's lifetime that any thread may paint into: a QImage under a
// lock. A worker paints under the lock, releases it, then posts an update; the window's paintEvent
// only copies the image to the screen under the same lock. Nobody waits for the GUI thread while
// holding the lock, so painting never deadlocks with the window.
#pragma once

#include "platform/handles/handle_table.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::ui {

class BackingStore {
public:
    explicit BackingStore(QSize size, QColor fill = Qt::white);

    // Exclusive access to the image with a painter on it; the lock is held while the canvas lives.
    class Canvas {
    public:
        QPainter& Painter() { return *painter_; }
        QImage& Image() { return *image_; }

    private:
        friend class BackingStore;
        Canvas(std::mutex& mutex, QImage& image);
        std::unique_lock<std::mutex> lock_;
        QImage* image_;
        std::unique_ptr<QPainter> painter_;
    };
    Canvas Paint();
    // Paints under the lock with draw, then posts an update of the attached window.
    void Paint(const std::function<void(QPainter&)>& draw);

    // Repaints the attached window later; any thread, never waits.
    void PostUpdate(const QRect& area = QRect()) const;

    // A new size: the content is kept at the top left, new parts filled.
    void Resize(QSize size, QColor fill = Qt::white);
    QSize Size() const;
    // A copy of the current content.
    QImage Snapshot() const;
    // Copies the image to painter at target's top left, clipped to target (GUI thread, paintEvent).
    void BlitTo(QPainter& painter, const QRect& target) const;

    // The window that PostUpdate repaints (0: none).
    void Attach(Handle32 window) { window_.store(window); }

private:
    mutable std::mutex mutex_;
    QImage image_;
    std::atomic<Handle32> window_{0};
};

// A window that shows a backing store: its paintEvent only blits.
class BackingStoreWidget : public QWidget {
public:
    explicit BackingStoreWidget(std::shared_ptr<BackingStore> store, QWidget* parent = nullptr);
    const std::shared_ptr<BackingStore>& Store() const { return store_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<BackingStore> store_;
};

}  // namespace velmora::ui
