/*
 * Checks colour conversion and text drawing by looking at results rather than at calls. The text
 * tests draw black on a white image, then take the bounding box of whatever is no longer white and
 * compare it with the rectangle they asked for. This keeps them free of exact glyph shapes, so
 * they allow a few pixels of slack. Measuring calls go through the same drawing function and must
 * leave the image white.
 */
#include "platform/ui/drawing.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <cstdlib>

using namespace velmora::ui;

namespace {

// The bounding box of the non-white pixels of an image (empty when there are none).
QRect Inked(const QImage& image) {
    // Starts as a null rectangle, which Qt's union ignores, so the first inked pixel sets the box
    // and an untouched image gives an empty one.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) box |= QRect(x, y, 1, 1);
    return box;
}

QImage Canvas() {
    // Larger than the rectangles the tests draw into, so ink that strays outside them still lands
    // on the image and is seen.
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}  // namespace

TEST(Colors, ColorValuesAreBlueGreenRedFromTheTop) {
    EXPECT_EQ(ColorFromRef(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromRef(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromRef(MakeColorRef(1, 2, 3)), QColor(1, 2, 3));
    // Red is the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E and read from the top as 1E 14 0A.
    EXPECT_EQ(ColorRefFrom(QColor(10, 20, 30)), 0x001E140Au);
    EXPECT_EQ(ColorFromRef(0xFF00FF00), QColor(0, 255, 0));  // high byte ignored
    // The marker stands for "use the system colour named second"; any other value, as in the next
    // check, is passed on as it is.
    EXPECT_EQ(ColorOrSystem(kSystemColorMarker, COLOR_BTNFACE), SysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorOrSystem(0x123456, COLOR_BTNFACE), 0x123456u);
    EXPECT_EQ(ColorRefFrom(QApplication::palette().color(QPalette::Button)), SysColor(COLOR_BTNFACE));
}

TEST(Text, SingleLinesAlignByTheFormat) {
    struct Case {
        uint32_t format;
        bool (*where)(const QRect& ink, const QRect& box);
    } cases[] = {
        {DT_SINGLELINE, [](const QRect& ink, const QRect& box) { return ink.left() < box.left() + 5 && ink.top() < box.top() + 8; }},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM,
         [](const QRect& ink, const QRect& box) { return ink.right() > box.right() - 5 && ink.bottom() > box.bottom() - 8; }},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, [](const QRect& ink, const QRect& box) {
             // The ink is seldom centred exactly, since glyphs do not fill their line evenly above
             // and below; hence the 3 pixels.
             return std::abs(ink.center().x() - box.center().x()) <= 3 && std::abs(ink.center().y() - box.center().y()) <= 3;
         }},
    };
    const QRect box(20, 5, 160, 50);
    for (const Case& c : cases) {
        QImage image = Canvas();
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // DrawText takes the rectangle by reference and may change it, so it gets a copy and `box`
        // stays fit for the checks.
        QRect rect = box;
        EXPECT_GT(DrawText(painter, u"Q 12.5", rect, c.format), 0);
        // The painter must be finished before the image's pixels are read.
        painter.end();
        const QRect ink = Inked(image);
        ASSERT_FALSE(ink.isEmpty()) << c.format;
        EXPECT_TRUE(box.contains(ink)) << c.format;
        EXPECT_TRUE(c.where(ink, box)) << c.format << " ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                       << ink.height();
    }
}

TEST(Text, TextIsClippedToItsRectangleUnlessToldNotTo) {
    const QRect narrow(10, 10, 20, 30);
    for (const uint32_t format : {uint32_t{DT_SINGLELINE}, DT_SINGLELINE | DT_NOCLIP}) {
        QImage image = Canvas();
        QPainter painter(&image);
        QRect rect = narrow;
        DrawText(painter, u"A long caption that does not fit", rect, format);
        painter.end();
        // Both ways are checked in one line: without DT_NOCLIP the ink must stay inside the narrow
        // rectangle, with it the ink must reach beyond.
        EXPECT_EQ(narrow.contains(Inked(image)), !(format & DT_NOCLIP)) << format;
    }
}

TEST(Text, MeasuringDrawsNothingAndKeepsTheWidthOfBrokenText) {
    QImage image = Canvas();
    QPainter painter(&image);
    // For measuring, the rectangle is both input and output: 500 is the width on offer, and it
    // comes back shrunk to the text, with the returned height filled in.
    QRect line(0, 0, 500, 0);
    const int height = DrawText(painter, u"Start Calibration", line, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(height, 0);
    EXPECT_EQ(line.height(), height);
    EXPECT_GT(line.width(), 20);
    EXPECT_LT(line.width(), 500);

    QRect wrapped(0, 0, 40, 0);
    const int wrappedHeight = DrawText(painter, u"Start Calibration now", wrapped, DT_WORDBREAK | DT_CALCRECT);
    // Broken text keeps the width it was given, 40, and grows in height only.
    EXPECT_EQ(wrapped.width(), 40);
    EXPECT_GT(wrappedHeight, height);  // more than one line

    QRect plain(0, 0, 500, 0);
    QRect literal(0, 0, 500, 0);
    DrawText(painter, u"&File", plain, DT_SINGLELINE | DT_CALCRECT);
    DrawText(painter, u"&File", literal, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GT(literal.width(), plain.width());  // the ampersand is shown, not taken as a mnemonic
    painter.end();
    // One image served all the measuring calls, so a single stray pixel from any of them would
    // show here.
    EXPECT_TRUE(Inked(image).isEmpty());
}
