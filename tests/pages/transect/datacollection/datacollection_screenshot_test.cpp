// The DataCollection page in the middle of a transect, over a handheld's screen and a laptop's, at
// the device pixel ratios of QT_SCALE_FACTOR 1, 1.5 and 2 (CTest runs this program once per
// factor): the value boxes, the velocity graph with its axes' labels whole inside the graph window,
// the graph over the whole page, and the ship track; in Digits the profile bar beside the value
// boxes. With VELMORA_SCREENSHOT_DIR set, each view is saved there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "framework/store/message.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/transect/datacollection/datacollection_page.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/transect/datacollection/flow_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages::test {
namespace {

using namespace datacollection;

PageResources Resources() { return DataCollectionTexts(); }

// The first pixel unlike `fill` in a band of columns at the right edge of an image, inside its
// frame, in the rows [top, bottom); nothing when the band is clear.
std::optional<QPoint> InkAtRightEdge(const QImage& image, int frame, int band, int top, int bottom, QColor fill) {
    for (int x = image.width() - frame - band; x < image.width() - frame; ++x)
        for (int y = top; y < bottom; ++y)
            if (image.pixelColor(x, y) != fill) return QPoint(x, y);
    return std::nullopt;
}
// The graph window's frame: the black columns at its right edge, halfway down.
int FrameWidth(const QImage& image) {
    int width = 0;
    while (width < image.width() / 4 && image.pixelColor(image.width() - 1 - width, image.height() / 2) == Qt::black)
        ++width;
    return width;
}

// Whether the labels under the plot end clear of the right frame: the columns just inside it are
// the window's background colour (taken at the bottom left corner, inside the frame) all the way
// down the lowest fifth of the window.
void ExpectLabelsClearOfTheRightEdge(const QImage& image, const std::string& view) {
    const int frame = FrameWidth(image);
    ASSERT_GT(frame, 0) << view;
    const int band = static_cast<int>(std::ceil(2 * image.devicePixelRatio()));
    const QColor fill = image.pixelColor(frame + 1, image.height() - frame - 1);
    const auto ink = InkAtRightEdge(image, frame, band, image.height() * 4 / 5, image.height() - frame, fill);
    EXPECT_FALSE(ink) << view << ": ink at " << ink->x() << "," << ink->y() << " of " << image.width() << "x"
                      << image.height();
}

// Whether the labels under the plot stand clear of the good-bin band: no dark ink among the band's
// rows, found as those that hold its green and yellow (the series are blue and red).
void ExpectLabelsClearOfTheBand(const QImage& image, const std::string& view) {
    const auto banded = [](QColor c) { return c == QColor(0, 255, 0) || c == QColor(255, 255, 0); };
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (banded(image.pixelColor(x, y))) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, top) << view << ": no band";
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (image.pixelColor(x, y).lightness() < 64) {
                ADD_FAILURE() << view << ": ink at " << x << "," << y << " in the band, rows " << top << " to "
                              << bottom;
                return;
            }
}

// In Digits the profile bar stands in the gap between the two columns of value boxes: shown, taller
// than wide, on the page, and over none of the boxes nor their captioned frames.
void ExpectProfileBarBesideTheValueBoxes(const CDataCollectionPage& page, const std::string& view) {
    const QWidget* window = page.GraphWindow();
    const QRect bar = window->geometry();
    EXPECT_TRUE(window->isVisible()) << view;
    EXPECT_GT(bar.height(), bar.width()) << view;
    EXPECT_TRUE(page.rect().contains(bar)) << view;
    for (int i = 0; i < 4; ++i)
        for (uint32_t id : {kValueBoxes[i], kGroupBoxes[i]})
            EXPECT_FALSE(bar.intersects(ui::FindControl(&page, static_cast<int>(id))->geometry()))
                << view << ": the bar " << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height()
                << " over " << id;
}

class DataCollectionShots : public ::testing::TestWithParam<QSize> {
protected:
    DataCollectionShots() : root_(false), page_(Resources()) {
        owner_.Load(Configuration());
        page_.m_pOwner = &owner_;
        page_.Create(nullptr);
        page_.show();
        const QSize device = GetParam();
        ratio_ = page_.devicePixelRatioF();
        page_.resize(static_cast<int>(std::lround(device.width() / ratio_)),
                     static_cast<int>(std::lround(device.height() / ratio_)));
        S_UNITS units{};
        InitDefaultUnits(&units);
        detail::PageCommandByName::Execute(page_, u"Change Units", sizeof units, PageData(&units), 0, 0, nullptr);
        detail::PageCommandByName::Execute(page_, u"SetAveraging", 0, 5, 0, 0, nullptr);
        QApplication::processEvents();
    }

    // The run as the operator starts it and the watchdog reports it: start edge, then across the
    // river.
    void Cross(int results) {
        std::filesystem::create_directories(root_.path() / "Data");
        const std::u16string folder = u"\\Data\\";
        detail::PageCommandByName::Execute(page_, u"SetFolderPath", static_cast<uint32_t>((folder.size() + 1) * 2),
                                           PageData(folder.c_str()), 0, 0, nullptr);
        const ui::DialogResponder previous = ui::SetDialogResponder([](QDialog&) { return int{QDialog::Accepted}; });
        ui::FindControl<CIconButton>(&page_, static_cast<int>(kTransectButton))->click();
        ui::SetDialogResponder(previous);
        page_.JoinStart();
        for (uint32_t code : {1u, 9u, 15u, 13u})
            detail::PageCommandByName::Execute(page_, u"SetStatus", code, 0, 0, 0, nullptr);
        std::vector<std::vector<uint8_t>> published;
        for (int i = 0; i < results; ++i) published.push_back(CrossingResult(i));
        owner_.SetMessages(0, published);
        ::CMessage message;
        message.m_pData = published.back().data();
        message.m_ulSize = static_cast<uint32_t>(published.back().size());
        detail::PageCommandByName::Execute(page_, u"UpdatePage", 0, PageData(&message), 0, 0, nullptr);
        QApplication::processEvents();
    }

    void Save(const QImage& shot, const char* view) const {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (!folder) return;
        const QString name = QString("datacollection-%1-%2x%3-ratio-%4.png")
                                 .arg(view)
                                 .arg(GetParam().width())
                                 .arg(GetParam().height())
                                 .arg(ratio_);
        shot.save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    std::string View() const {
        return std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height()) + " at " +
               std::to_string(ratio_);
    }

    velmora::test::TestRoot root_;
    FlowOwner owner_;
    CDataCollectionPage page_;
    double ratio_ = 1.0;
};

TEST_P(DataCollectionShots, ValuesVelocityGraphAndFullScreenDuringARun) {
    Cross(480);
    EXPECT_EQ(page_.Flow().State(), kInTransect);
    ExpectProfileBarBesideTheValueBoxes(page_, View());
    Save(page_.grab().toImage(), "digits");

    // The velocity graph: its last distance label ends inside the window, clear of the frame.
    page_.OnMenuCommand(kCmdVelMagnitude);
    QApplication::processEvents();
    Cross(480);
    const QImage graph = page_.GraphWindow()->Store()->Snapshot();
    Save(page_.grab().toImage(), "velocity");
    ExpectLabelsClearOfTheRightEdge(graph, View());
    ExpectLabelsClearOfTheBand(graph, View());

    // Over the whole page, and back.
    page_.OnMenuCommand(kCmdFullScreen);
    QApplication::processEvents();
    Cross(480);
    EXPECT_EQ(page_.GraphWindow()->geometry().width(), page_.width()) << View();
    EXPECT_GT(page_.GraphWindow()->geometry().height(), page_.height() * 8 / 10) << View();
    const QImage full = page_.GraphWindow()->Store()->Snapshot();
    Save(page_.grab().toImage(), "full-screen");
    ExpectLabelsClearOfTheRightEdge(full, View());
    ExpectLabelsClearOfTheBand(full, View());
    page_.OnMenuCommand(kCmdFullScreen);

    // The ship track: its last east label, centred on the plot's right edge, clear of the frame too.
    page_.OnMenuCommand(kCmdShipTrack);
    QApplication::processEvents();
    Cross(480);
    Save(page_.grab().toImage(), "ship-track");
    ExpectLabelsClearOfTheRightEdge(page_.GraphWindow()->Store()->Snapshot(), View());

    // Back to the digits after the graphs and full screen: the bar between the boxes again.
    page_.OnMenuCommand(kCmdDigits);
    QApplication::processEvents();
    Cross(480);
    ExpectProfileBarBesideTheValueBoxes(page_, View());
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, DataCollectionShots,
                         ::testing::Values(QSize(480, 640), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "Screen" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace velmora::pages::test
