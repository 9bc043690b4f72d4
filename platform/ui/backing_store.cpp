/*
 * Workers draw through a Canvas that owns both the lock and the painter, and the widget's
 * paintEvent takes the same lock to copy the image out. The attached window's handle is atomic, so
 * posting an update needs no lock. When the widget changes size or density it resizes the store
 * first and then emits Resized, so that the owner can draw the content again.
 */
#include "platform/ui/backing_store.h"

#include "platform/ui/windows.h"

#include <QPaintEvent>
#include <QResizeEvent>

#include <cmath>

namespace velmora::ui {
namespace {

// The size is raised to at least 1x1 so that a painter can always be opened on the image. Part
// pixels round up: 101 wide at ratio 1.5 gives 151.5, so 152 pixels.
QImage MakeImage(QSize size, qreal ratio, QColor fill) {
    const QSize logical = size.expandedTo(QSize(1, 1));
    const QSize pixels(static_cast<int>(std::ceil(logical.width() * ratio)),
                       static_cast<int>(std::ceil(logical.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
}

QSize LogicalSize(const QImage& image) { return image.deviceIndependentSize().toSize(); }

}  // namespace

BackingStore::BackingStore(QSize size, QColor fill, qreal devicePixelRatio)
    : image_(MakeImage(size, devicePixelRatio > 0 ? devicePixelRatio : 1.0, fill)), fill_(fill) {}

// The members are built in the order lock, image, painter and destroyed in reverse, so painting
// ends before another thread can get the mutex.
BackingStore::Canvas::Canvas(std::mutex& mutex, QImage& image)
    : lock_(mutex), image_(&image), painter_(std::make_unique<QPainter>(&image)) {}

BackingStore::Canvas BackingStore::Paint() { return Canvas(mutex_, image_); }

// The mutex is not recursive: draw must use the painter it is given and not call Size, Snapshot or
// another locking method of this store.
void BackingStore::Paint(const std::function<void(QPainter&)>& draw) {
    {
        Canvas canvas = Paint();
        draw(canvas.Painter());
    }  // painter ended and lock released before the update is posted
    PostUpdate();
}

void BackingStore::PostUpdate(const QRect& area) const {
    if (const Handle32 window = window_.load()) Invalidate(window, area);
}

void BackingStore::Resize(QSize size, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
    std::lock_guard lock(mutex_);
    if (LogicalSize(image_) == size.expandedTo(QSize(1, 1)) && image_.devicePixelRatio() == devicePixelRatio) return;
    QImage resized = MakeImage(size, devicePixelRatio, fill_);
    {
        QPainter painter(&resized);
        // Source mode copies the old pixels with their alpha; the default mode would blend
        // translucent ones with the fill colour.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image_);
    }
    image_ = std::move(resized);
}

QSize BackingStore::Size() const {
    std::lock_guard lock(mutex_);
    return LogicalSize(image_);
}

qreal BackingStore::DevicePixelRatio() const {
    std::lock_guard lock(mutex_);
    return image_.devicePixelRatio();
}

QImage BackingStore::Snapshot() const {
    std::lock_guard lock(mutex_);
    return image_.copy();
}

// This waits while a Canvas is alive, so a thread holding one must not wait for the GUI thread.
// The clip is intersected, which keeps the region paintEvent has set.
void BackingStore::BlitTo(QPainter& painter, const QRect& target) const {
    std::lock_guard lock(mutex_);
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(target.topLeft(), image_);
    painter.restore();
}

BackingStoreWidget::BackingStoreWidget(std::shared_ptr<BackingStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The store remembers one window: a second widget on the same store takes over its updates.
    store_->Attach(WindowHandle(this));
}

void BackingStoreWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    store_->BlitTo(painter, rect());
}

void BackingStoreWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowWindow();
}

bool BackingStoreWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Moved to a screen of another density: the store takes the new ratio.
    if (event->type() == QEvent::ScreenChangeInternal) FollowWindow();
    return handled;
}

void BackingStoreWidget::FollowWindow() {
    const qreal ratio = devicePixelRatioF();
    if (store_->Size() == size() && store_->DevicePixelRatio() == ratio) return;
    store_->Resize(size(), ratio);
    // Resize has released the lock by now, so a handler may paint the store directly.
    emit Resized(size());
}

}  // namespace velmora::ui
