// The compass page as a person sees it, at handheld and laptop sizes (and, run again by CTest, at
// the pixel ratios of dense screens).
#include "tests/pages/toolkit/compass_page/compass_page_fixture.h"

namespace velmora::pages {
namespace {

using namespace fakes;

class CompassPageViews : public CompassPageTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(CompassPageViews, AdvancedModeShowsAPartlyFilledGridAndEveryControlWhole) {
    Resize(GetParam());
    Tap(IDC_ADVANCED);
    ASSERT_TRUE(Control<QRadioButton>(IDC_ADVANCED)->isChecked());
    // Samples in the first five columns: column 0 in every display row, the others in some; the
    // current sample in column 4, pitch row 3 (display row 2).
    CSampleGrid& grid = page_->Run().Grid();
    for (uint32_t r : {7u, 4u, 3u, 0u}) grid.UpdateSampleCell(0, r, 4, 3);
    grid.UpdateSampleCell(1, 6, 15, 3);
    grid.UpdateSampleCell(2, 4, 25, 3);
    grid.UpdateSampleCell(3, 1, 40, 3);
    grid.UpdateSampleCell(4, 3, 8, 3);
    page_->DrawSampleGrid();
    QCoreApplication::processEvents();
    const QString view = QString("%1x%2").arg(GetParam().width()).arg(GetParam().height());
    Save("compass-advanced-" + view + ".png");

    const QImage shot = page_->grab().toImage();
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(GridCell(shot, 0, d, 4), Colour(kCellBest)) << d;
    EXPECT_EQ(GridCell(shot, 1, 0, 4), Colour(kCellGood));
    EXPECT_EQ(GridCell(shot, 2, 1, 4), Colour(kCellFair));
    EXPECT_EQ(GridCell(shot, 3, 3, 4), Colour(kCellPoor));
    EXPECT_EQ(GridCell(shot, 4, 2, 4), Colour(kCellCurrent));
    EXPECT_EQ(GridCell(shot, 1, 3, 4), Colour(kCellEmpty));
    EXPECT_EQ(GridCell(shot, 11, 0, 4), Colour(kCellEmpty));
    EXPECT_FALSE(page_->Run().GridComplete());

    // Advanced mode: "End This Cycle" and the pitch label show; Start sits at the grid's left edge.
    EXPECT_TRUE(Control(IDC_END_CYCLE)->isVisible());
    EXPECT_FALSE(Control(IDC_END_CYCLE)->isEnabled());
    EXPECT_TRUE(Control(IDC_PITCH_LABEL)->isVisible());
    EXPECT_EQ(Control(IDC_START)->x(), Control(IDC_GRID)->x());
    EXPECT_TRUE(Control<CLabelCtrl>(IDC_INSTRUCTIONS)->m_item.m_strText.starts_with(
        u"Instructions: rotate around and up and down"));

    // Nothing is cut off; what one taps is large enough.
    const ui::PageMetrics& metrics = page_->findChild<ui::DialogLayout*>()->Metrics();
    const QRect area = page_->rect();
    for (uint32_t id : {IDC_START, IDC_END_CYCLE, IDC_SIMPLE, IDC_ADVANCED}) {
        QWidget* control = Control(id);
        EXPECT_TRUE(area.contains(control->geometry())) << id;
        EXPECT_GE(control->height(), metrics.MinimumTouchTarget()) << id;
        EXPECT_GE(control->width(), metrics.MinimumTouchTarget()) << id;
    }
    for (uint32_t id : {IDC_START, IDC_END_CYCLE}) {
        auto* button = Control<CIconButton>(id);
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 8, button->width()) << id;
    }
    for (uint32_t id : {IDC_HEADING_NAME, IDC_PITCH_NAME, IDC_ROLL_NAME, IDC_HEADING_LABEL}) {
        auto* label = Control<CLabelCtrl>(id);
        const QFontMetrics font(label->font());
        EXPECT_LE(font.horizontalAdvance(QString::fromStdU16String(label->m_item.m_strText)), label->width()) << id;
        EXPECT_LE(font.height(), label->height()) << id;
        EXPECT_GE(font.height(), metrics.MinimumTextPixels()) << id;
    }
}

// The instructions take the lines their text needs: between their last line and the mode buttons
// lies no more than a line's height, in either mode, on a tall or a wide screen; what is left goes
// to the grid.
TEST_P(CompassPageViews, NoEmptyBandLiesUnderTheInstructions) {
    Resize(GetParam());
    for (const uint32_t mode : {IDC_SIMPLE, IDC_ADVANCED}) {
        Tap(mode);
        const QString view = QString("%1-%2x%3").arg(mode == IDC_SIMPLE ? "simple" : "advanced")
                                 .arg(GetParam().width()).arg(GetParam().height());
        Save("compass-" + view + "-instructions.png");
        const QImage shot = page_->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        auto* instructions = Control<CLabelCtrl>(IDC_INSTRUCTIONS);
        const QRect box = instructions->geometry();
        // The last row of the box with dark ink: the bottom of the text's last line.
        int lastInk = -1;
        for (int y = int(box.top() * ratio); y < int((box.bottom() + 1) * ratio); ++y)
            for (int x = int(box.left() * ratio); x < int((box.right() + 1) * ratio); ++x)
                if (shot.pixelColor(x, y).lightness() < 96) {
                    lastInk = y;
                    break;
                }
        ASSERT_GE(lastInk, 0) << view.toStdString();
        const int line = QFontMetrics(instructions->font()).lineSpacing();
        const int buttons = int(Control(IDC_SIMPLE)->geometry().top() * ratio);
        EXPECT_LE(buttons - lastInk, int(1.5 * line * ratio)) << view.toStdString();
        // The grid still sits under the buttons.
        EXPECT_GT(Control(IDC_GRID)->geometry().top(), Control(IDC_SIMPLE)->geometry().bottom()) << view.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, CompassPageViews, ::testing::Values(QSize(480, 640), QSize(1280, 800)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

TEST_F(CompassPageTest, SimpleModeShowsOneRowAndHidesEndThisCycleWithStartUnderTheGridsMiddle) {
    CSampleGrid& grid = page_->Run().Grid();
    for (uint32_t r = 0; r < 8; ++r) grid.UpdateSampleCell(5, r, 35, 3);
    grid.UpdateSampleCell(5, 6, 9, 3);  // one pitch row of 1 to 10 makes the column green
    grid.UpdateSampleCell(0, 0, 9, 3);
    page_->DrawSampleGrid();
    QCoreApplication::processEvents();
    const QImage shot = page_->grab().toImage();
    EXPECT_EQ(GridCell(shot, 5, 0, 1), Colour(kCellBest));
    EXPECT_EQ(GridCell(shot, 2, 0, 1), Colour(kCellEmpty));
    EXPECT_FALSE(Control(IDC_END_CYCLE)->isVisible());
    EXPECT_FALSE(Control(IDC_PITCH_LABEL)->isVisible());
    const QRect start = Control(IDC_START)->geometry(), area = Control(IDC_GRID)->geometry();
    EXPECT_NEAR(start.center().x(), area.center().x(), 2);
    EXPECT_EQ(StartText(), "Start Calibration");
}

}  // namespace
}  // namespace velmora::pages
