// What the toolkit's screenshot tests share: the two screens they are run at (in device pixels:
// at a ratio of 2, a 480 x 640 handheld shows a 240 x 320 page), and saving what they show when
// VELMORA_SCREENSHOT_DIR is set.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora::pages::views {

inline const auto kScreens = ::testing::Values(QSize(480, 640), QSize(1280, 800));

inline std::string ScreenName(const ::testing::TestParamInfo<QSize>& info) {
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

// The size in device-independent pixels of a window that fills a screen of that many device pixels.
inline QSize Fill(const QWidget& widget, QSize screen) {
    const double ratio = widget.devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(screen.width() / ratio)),
                 static_cast<int>(std::lround(screen.height() / ratio)));
}

// Saves widget as "<name>-<w>x<h>-ratio-<r>.png" when VELMORA_SCREENSHOT_DIR is set.
inline void Save(QWidget& widget, const char* name, QSize screen) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) return;
    const QString file = QString("%1-%2x%3-ratio-%4.png")
                             .arg(QString::fromUtf8(name))
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(widget.devicePixelRatioF());
    widget.grab().save(QDir(QString::fromUtf8(folder)).filePath(file));
}

// Whether an area of an image (in the image's own pixels) holds dark ink.
inline bool Inked(const QImage& image, QRect area) {
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 128) return true;
    return false;
}

}  // namespace velmora::pages::views
