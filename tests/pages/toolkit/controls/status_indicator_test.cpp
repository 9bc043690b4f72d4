// The status lamp: the cell of each state cut from the strip, magenta left transparent, centred
// when there is room, the flash on the timer, and the toolkit's own images.
#include "pages/toolkit/controls/status_indicator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <functional>
#include <memory>

#include "pages/toolkit/controls/controls_resources.h"
#include "platform/ui/drawing.h"
#include "tests/pages/toolkit/controls/control_pixels.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using test::CountColor;
using test::Shot;

const QColor kPage(30, 90, 60);  // behind the lamp

// A strip of opaque cells, each of one colour made from its place, with a magenta ring inside
// every cell: the ring must show the page.
QColor CellColor(int column, int rowY) { return QColor(40 + column * 80, 10 + rowY, 200 - rowY); }

QImage TestStrip() {
    QImage strip(48, 128, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int rowY = 0; rowY < 128; rowY += 16)
        for (int column = 0; column < 3; ++column) {
            painter.fillRect(column * 16, rowY, 16, 16, CellColor(column, rowY));
            painter.fillRect(column * 16, rowY, 16, 2, QColor(255, 0, 255));  // the cell's top rows
        }
    return strip;
}

class Lamp : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = ui::ResourceModule::Register(u"StatusIndicatorTest");
        m_module->SetBitmap(7001, TestStrip());
        m_page.setAutoFillBackground(true);
        QPalette palette = m_page.palette();
        palette.setColor(QPalette::Window, kPage);
        m_page.setPalette(palette);
        m_page.resize(100, 100);
        m_lamp = new CStatusIndicator(&m_page);  // owned by the page
        m_lamp->setGeometry(10, 10, 24, 20);
    }
    void TearDown() override { ui::ResourceModule::Unregister(m_module->Handle()); }
    // The lamp again, made now (with the fake timers of the test, when it has them), on the strip.
    CStatusIndicator* LampOfTheFakeTimers() {
        auto* lamp = new CStatusIndicator(&m_page);  // owned by the page
        lamp->setGeometry(m_lamp->geometry());
        delete m_lamp;
        m_lamp = lamp;
        lamp->SetBitmap(Resources(), 7001);
        return lamp;
    }
    QImage LampShot() { return m_page.grab(m_lamp->geometry()).toImage().convertToFormat(QImage::Format_RGB32); }
    PageResources Resources() const { return PageResources(m_module); }

    std::shared_ptr<ui::ResourceModule> m_module;
    QWidget m_page;
    CStatusIndicator* m_lamp = nullptr;
};

TEST_F(Lamp, EachStateIsItsCellCentredWithMagentaTransparent) {
    // Before any strip: nothing but the page.
    EXPECT_EQ(CountColor(LampShot(), kPage), 24 * 20);
    ASSERT_EQ(m_lamp->SetBitmap(Resources(), 7001), 1);
    struct Case {
        int row, column, offset;
    };
    const Case cases[] = {{kLampRed, kLampLit, 0},   {kLampGreen, kLampDark, 0},          {kLampYellow, kLampOff, 0},
                          {kLampBlue, kLampLit, 0},  {kLampRed, kLampLit, kLampSquare},   {kLampGreen, kLampDark, kLampSquare},
                          {kLampYellow, kLampLit, kLampSquare}, {kLampBlue, kLampOff, kLampSquare}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " offset " << c.offset);
        m_lamp->SetImage(c.row, c.column, c.offset);
        const QImage shot = LampShot();
        const QRect cell(4, 2, 16, 16);  // (24 - 16) / 2, (20 - 16) / 2
        const QColor lamp = CellColor(c.column, c.row + c.offset);
        EXPECT_EQ(CountColor(shot, lamp, cell.adjusted(0, 2, 0, 0)), 16 * 14);
        EXPECT_EQ(CountColor(shot, kPage, QRect(4, 2, 16, 2)), 32);  // the magenta rows
        EXPECT_EQ(CountColor(shot, kPage), 24 * 20 - 16 * 14);       // the rest is the page
    }
}

TEST_F(Lamp, AWindowSmallerThanALampDrawsItFromTheTopLeftCorner) {
    m_lamp->SetBitmap(Resources(), 7001);
    m_lamp->SetImage(kLampGreen, kLampLit, 0);
    m_lamp->setGeometry(10, 10, 20, 12);
    const QImage shot = LampShot();
    EXPECT_EQ(CountColor(shot, CellColor(kLampLit, kLampGreen), QRect(0, 2, 16, 10)), 16 * 10);
    EXPECT_EQ(CountColor(shot, kPage, QRect(16, 0, 4, 12)), 4 * 12);
}

TEST_F(Lamp, AMissingStripAnswersZeroAndKeepsTheOneShown) {
    m_lamp->SetBitmap(Resources(), 7001);
    m_lamp->SetImage(kLampBlue, kLampLit, 0);
    const QImage before = LampShot();
    EXPECT_EQ(m_lamp->SetBitmap(Resources(), 7999), 0);
    EXPECT_EQ(LampShot(), before);
}

TEST_F(Lamp, AFlashShowsTheLitLampForItsPeriodAndASecondFlashStartsItAgain) {
    ui::ScopedFakeTimers timers;
    CStatusIndicator* lamp = LampOfTheFakeTimers();
    lamp->SetImage(kLampYellow, kLampDark, kLampSquare);
    const QRect cell(4, 4, 16, 14);
    const auto shows = [&](int column) {
        return CountColor(LampShot(), CellColor(column, kLampYellow + kLampSquare), cell) == 16 * 14;
    };
    ASSERT_TRUE(shows(kLampDark));

    lamp->Flash(100);
    EXPECT_TRUE(shows(kLampLit));
    EXPECT_EQ(lamp->m_nTimer, uint32_t(CStatusIndicator::kFlashTimer));
    timers.Advance(std::chrono::milliseconds(60));
    EXPECT_TRUE(shows(kLampLit));
    lamp->Flash(100);  // again within the period: lit for another whole period
    timers.Advance(std::chrono::milliseconds(60));
    EXPECT_TRUE(shows(kLampLit));
    timers.Advance(std::chrono::milliseconds(40));  // the whole period: never dark sooner
    EXPECT_TRUE(shows(kLampLit));
    timers.Advance(std::chrono::milliseconds(5));   // and no more than a twentieth later
    EXPECT_TRUE(shows(kLampDark));
    EXPECT_EQ(lamp->m_nTimer, 0u);
    EXPECT_EQ(timers.ActiveCount(), 0u);
    EXPECT_EQ(lamp->m_nRow, kLampYellow);
    EXPECT_EQ(lamp->m_nOffset, kLampSquare);

    // A lamp that goes while it flashes takes its timer with it.
    lamp->Flash(100);
    delete lamp;
    m_lamp = nullptr;
    EXPECT_EQ(timers.ActiveCount(), 0u);
    timers.Advance(std::chrono::milliseconds(200));
}

// The watchdog tells the same state with every ensemble: the lamp is drawn again only when it
// changes (another state, the flash and its end), and the screen always shows the state it holds.
TEST_F(Lamp, AStateToldAgainDrawsNothingAndAChangedOneShows) {
    ui::ScopedFakeTimers timers;
    CStatusIndicator* lamp = LampOfTheFakeTimers();
    m_page.show();
    test::PaintCount paints(*lamp);
    lamp->SetImage(kLampGreen, kLampLit, 0);
    QApplication::processEvents();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool drawn;
        int column;  // the cell the screen shows afterwards
    };
    const Step steps[] = {
        {"the same state", [&] { lamp->SetImage(kLampGreen, kLampLit, 0); }, false, kLampLit},
        {"dark", [&] { lamp->SetImage(kLampGreen, kLampDark, 0); }, true, kLampDark},
        {"dark again", [&] { lamp->SetImage(kLampGreen, kLampDark, 0); }, false, kLampDark},
        {"a flash", [&] { lamp->Flash(100); }, true, kLampLit},
        {"lit, as the flash shows it", [&] { lamp->SetImage(kLampGreen, kLampLit, 0); }, false, kLampLit},
        {"the flash's end", [&] { timers.Advance(std::chrono::milliseconds(105)); }, true, kLampDark},
        // Results at the pace of the flash's period: the lamp stays lit and is not drawn again.
        {"a flash", [&] { lamp->Flash(100); }, true, kLampLit},
        {"the next result, a period later", [&] { timers.Advance(std::chrono::milliseconds(100)); lamp->Flash(100); },
         false, kLampLit},
        {"the one after, a little late", [&] { timers.Advance(std::chrono::milliseconds(103)); lamp->Flash(100); },
         false, kLampLit},
        {"no more results", [&] { timers.Advance(std::chrono::milliseconds(105)); }, true, kLampDark},
    };
    const QRect cell(4, 4, 16, 14);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = paints.count;
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(paints.count > before, step.drawn);
        EXPECT_EQ(CountColor(test::OnScreen(*lamp), CellColor(step.column, kLampGreen), cell), 16 * 14);
    }
}

// A lamp on a solid colour that it is told fills its window with it: it looks as a lamp that
// lets the page show through, and its flash and the flash's end repaint the lamp alone.
TEST_F(Lamp, ALampOnItsBackdropLooksAsOnThePageAndRepaintsAlone) {
    ui::ScopedFakeTimers timers;
    CStatusIndicator* plain = LampOfTheFakeTimers();
    QWidget page;  // as the fixture's page
    page.setAutoFillBackground(true);
    page.setPalette(m_page.palette());
    page.resize(m_page.size());
    auto* backed = new CStatusIndicator(&page);  // owned by the page
    backed->setGeometry(plain->geometry());
    backed->SetBitmap(Resources(), 7001);
    backed->SetBackdrop(ui::ColorRefFrom(kPage));
    m_page.show();
    page.show();
    QApplication::processEvents();
    test::PaintCount pagePaints(page);
    struct Step {
        const char* what;
        std::function<void(CStatusIndicator&)> act;
    };
    const Step steps[] = {
        {"a state", [](CStatusIndicator& lamp) { lamp.SetImage(kLampBlue, kLampDark, kLampSquare); }},
        {"a flash", [](CStatusIndicator& lamp) { lamp.Flash(100); }},
        {"the flash's end", [&](CStatusIndicator&) { timers.Advance(std::chrono::milliseconds(105)); }},
        {"grey", [](CStatusIndicator& lamp) { lamp.SetImage(kLampRed, kLampOff, 0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = pagePaints.count;
        step.act(*backed);
        QApplication::processEvents();
        EXPECT_EQ(pagePaints.count, before) << "the page behind the lamp is drawn again";
        step.act(*plain);
        QApplication::processEvents();
        EXPECT_EQ(test::OnScreen(*backed), test::OnScreen(*plain));
    }
}

TEST(ControlsImages, TheLampStripsAndTheButtonIconComeAtBothDensities) {
    auto module = ui::ResourceModule::Register(u"ControlsImagesTest");
    EXPECT_EQ(AddControlsResources(*module), 3u);
    const PageResources resources(module);
    for (uint32_t strip : {6208u, 5208u}) {
        const QImage plain = resources.Image(strip);
        EXPECT_EQ(plain.size(), QSize(48, 128));
        EXPECT_EQ(resources.Image(strip, 2.0).size(), QSize(96, 256));
        // Each cell's corner is background; its centre is lamp.
        for (int rowY = 0; rowY < 128; rowY += 16)
            for (int column = 0; column < 3; ++column) {
                const QRgb corner = plain.pixel(column * 16, rowY);
                EXPECT_TRUE(qAlpha(corner) == 0 || (corner & 0xFFFFFF) == 0xFF00FF);
                EXPECT_EQ(qAlpha(plain.pixel(column * 16 + 8, rowY + 9)), 255);
            }
    }
    // Lit red is red, dark red darker, off grey.
    const QImage strip = resources.Image(6208);
    const QColor lit = strip.pixelColor(8, 10), dark = strip.pixelColor(24, 10), off = strip.pixelColor(40, 10);
    EXPECT_GT(lit.red(), 200);
    EXPECT_LT(lit.green(), 80);
    EXPECT_LT(dark.red(), lit.red());
    EXPECT_EQ(off.red(), off.green());
    EXPECT_EQ(resources.Image(6201).size(), QSize(16, 16));
    EXPECT_EQ(resources.Icon(6201).availableSizes().size(), 2);
    ui::ResourceModule::Unregister(module->Handle());
}

}  // namespace
}  // namespace velmora::pages
