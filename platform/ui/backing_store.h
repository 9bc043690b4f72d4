// A drawing surface kept for a window's lifetime that any thread may paint into: a QImage under a
// lock. A worker paints under the lock, releases it, then posts an update; the window's paintEvent
// only copies the image to the screen under the same lock. Nobody waits for the GUI thread while
// holding the lock, so painting never deadlocks with the window.
//
// The image carries the device pixel ratio of the screen it is shown on: painters work in the
// window's own (device-independent) coordinates and the image holds ratio x as many pixels, so a
// plot stays sharp on a high-density screen. A store shown in a BackingStoreWidget follows that
// window's size and ratio.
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
    // size in device-independent pixels; the image holds size x ratio pixels.
    explicit BackingStore(QSize size, QColor fill = Qt::white, qreal devicePixelRatio = 1.0);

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

    // A new size (device-independent) and ratio: the content is kept at the top left, new parts
    // filled with the store's fill colour. Nothing changes when both are as they were.
    void Resize(QSize size, qreal devicePixelRatio);
    void Resize(QSize size) { Resize(size, DevicePixelRatio()); }
    // Device-independent size.
    QSize Size() const;
    qreal DevicePixelRatio() const;
    QColor Fill() const { return fill_; }
    // A copy of the current content (with its ratio).
    QImage Snapshot() const;
    // Copies the image to painter at target's top left, clipped to target (GUI thread, paintEvent).
    void BlitTo(QPainter& painter, const QRect& target) const;

    // The window that PostUpdate repaints (0: none).
    void Attach(Handle32 window) { window_.store(window); }

private:
    mutable std::mutex mutex_;
    QImage image_;
    const QColor fill_;
    std::atomic<Handle32> window_{0};
};

// A window that shows a backing store: its paintEvent only blits. The store follows the window's
// size and device pixel ratio; Resized tells the owner when it changed, so that it paints the
// store again.
class BackingStoreWidget : public QWidget {
    Q_OBJECT

public:
    explicit BackingStoreWidget(std::shared_ptr<BackingStore> store, QWidget* parent = nullptr);
    const std::shared_ptr<BackingStore>& Store() const { return store_; }

signals:
    // The store has the window's new size (device-independent pixels) and ratio.
    void Resized(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FollowWindow();
    std::shared_ptr<BackingStore> store_;
};

}  // namespace velmora::ui
