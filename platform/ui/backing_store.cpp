#include "platform/ui/backing_store.h"

#include "platform/ui/windows.h"

#include <QPaintEvent>

namespace velmora::ui {

BackingStore::BackingStore(QSize size, QColor fill)
    : image_(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
    image_.fill(fill);
}

BackingStore::Canvas::Canvas(std::mutex& mutex, QImage& image)
    : lock_(mutex), image_(&image), painter_(std::make_unique<QPainter>(&image)) {}

BackingStore::Canvas BackingStore::Paint() { return Canvas(mutex_, image_); }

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

void BackingStore::Resize(QSize size, QColor fill) {
    QImage resized(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    resized.fill(fill);
    std::lock_guard lock(mutex_);
    {
        QPainter painter(&resized);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image_);
    }
    image_ = std::move(resized);
}

QSize BackingStore::Size() const {
    std::lock_guard lock(mutex_);
    return image_.size();
}

QImage BackingStore::Snapshot() const {
    std::lock_guard lock(mutex_);
    return image_.copy();
}

void BackingStore::BlitTo(QPainter& painter, const QRect& target) const {
    std::lock_guard lock(mutex_);
    const QRect source(QPoint(0, 0), target.size().boundedTo(image_.size()));
    painter.drawImage(target.topLeft(), image_, source);
}

BackingStoreWidget::BackingStoreWidget(std::shared_ptr<BackingStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    store_->Attach(WindowHandle(this));
}

void BackingStoreWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    store_->BlitTo(painter, rect());
}

}  // namespace velmora::ui
