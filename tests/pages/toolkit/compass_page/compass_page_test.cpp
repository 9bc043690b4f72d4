// The compass page offscreen: its modes and grid as a person sees them, its start and stop through
// taps, message boxes answered from a script, and its owner's tabs, with the simulated instrument
// on a pseudo-terminal.
#include "pages/toolkit/compass_page/compass_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QRadioButton>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "pages/toolkit/compass_page/compass_page_ids.h"
#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/fs/fs.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"
#include "tests/pages/toolkit/compass_page/simulated_line.h"

namespace velmora::pages {
namespace {

namespace sim = velmora::simulator;
using namespace compass_ids;

constexpr int kPortNumber = 11;

// The owner as the page sees it: it records "SetTabStatus" and hands the page a serial line.
class FakeOwner : public IPageCommand {
public:
    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue, uint32_t, PageValue,
                    const void* sender) override {
        std::lock_guard lock(m_lock);
        if (name == u"SetTabStatus") m_status.push_back(size1);
        m_senders.push_back(sender);
        return S_OK;
    }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = nullptr;
        return E_FAIL;
    }
    HRESULT GetMessageCount(uint32_t* count) override {
        *count = 0;
        return E_FAIL;
    }
    HRESULT GetLastMessage(uint32_t* stamp) override {
        *stamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t*, BYTE**) override { return E_FAIL; }

    std::vector<uint32_t> TabStatus() const {
        std::lock_guard lock(m_lock);
        return m_status;
    }
    std::vector<const void*> Senders() const {
        std::lock_guard lock(m_lock);
        return m_senders;
    }

private:
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_status;
    std::vector<const void*> m_senders;
};

PageResources Resources() {
    auto module = ui::ResourceModule::Register(u"CompassPageTests");
    AddCompassPageResources(*module);
    return PageResources(module);
}

QColor Colour(uint32_t colorRef) { return ui::ColorFromRef(colorRef); }

class CompassPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = std::make_unique<CCompassPage>(Resources(), clock_, root_.path() / "files");
        std::filesystem::create_directories(root_.path() / "files");
        page_->m_pOwner = &owner_;
        ASSERT_TRUE(page_->Create(nullptr));
        page_->show();
        Resize(QSize(480, 640));
    }
    void TearDown() override { page_.reset(); }
    void Resize(QSize device) {
        const double ratio = page_->devicePixelRatioF();
        page_->resize(int(std::lround(device.width() / ratio)), int(std::lround(device.height() / ratio)));
        QCoreApplication::processEvents();
    }
    // The simulated instrument on a serial line that the owner hands the page.
    void Connect() {
        std::string error;
        ASSERT_TRUE(line_.Open(kPortNumber, clock_, error)) << error;
        sim_ = line_.sim.get();
        EXPECT_EQ(page_->SetPort(line_.port.Get()), 1);
        page_->Run().Port().SetTiming({1000, 10});
        line_.Nod();
    }
    void Tap(uint32_t id) {
        QWidget* control = ui::FindControl(page_.get(), int(id));
        ASSERT_TRUE(control) << id;
        ui::test::TapAt(page_.get(), control->mapTo(page_.get(), control->rect().center()));
        QCoreApplication::processEvents();
    }
    template <class T = QWidget>
    T* Control(uint32_t id) {
        return ui::FindControl<T>(page_.get(), int(id));
    }
    std::u16string Value(uint32_t id) { return Control<CLabelCtrl>(id)->m_item.m_strText; }
    QString StartText() { return Control<CIconButton>(IDC_START)->text(); }
    // The grid as the screen shows it, a display cell's centre.
    QColor GridCell(const QImage& shot, uint32_t column, uint32_t displayRow, uint32_t rows) {
        QWidget* grid = Control(IDC_GRID);
        const double ratio = page_->devicePixelRatioF();
        const int width = grid->width() / 12, height = grid->height() / int(rows);
        const QPoint at = grid->mapTo(page_.get(), QPoint(int(column) * width + width / 2,
                                                          int(displayRow) * height + height / 2));
        return shot.pixelColor(at * ratio);
    }
    void Save(const QString& name) {
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
            page_->grab().save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    test::TestRoot root_{false};
    clock::FakeClock clock_;
    clock::ScopedDefault defaultClock_{clock_};
    FakeOwner owner_;
    std::unique_ptr<CCompassPage> page_;
    fakes::SimulatedLine line_;
    sim::PtySimulator* sim_ = nullptr;
};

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

TEST_F(CompassPageTest, StartWithoutAPortTellsOfTheExceptionAndLocksNothing) {
    ui::ScriptedMessageBoxes boxes;
    Tap(IDC_START);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Exception thrown in OnBnClickedStartCalibration()!!!");
    EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
    EXPECT_TRUE(owner_.TabStatus().empty());
    EXPECT_EQ(StartText(), "Start Calibration");
}

TEST_F(CompassPageTest, AStopInTheMiddleAsksFirstThenEndsTheThreadRestoresTheSensorAndUnlocksTheTabs) {
    Connect();
    ui::ScriptedMessageBoxes boxes{ui::IDNO, ui::IDYES};
    Tap(IDC_START);
    EXPECT_EQ(StartText(), "Stop Calibration");
    EXPECT_EQ(owner_.TabStatus(), std::vector<uint32_t>{5});
    EXPECT_EQ(owner_.Senders().front(), static_cast<const IPageCommand*>(page_.get()));
    EXPECT_FALSE(Control(IDC_SIMPLE)->isEnabled());
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return Value(IDC_HEADING_VALUE).ends_with(u"°"); }));
    Save("compass-running-480x640.png");

    Tap(IDC_START);  // the operator declines to stop
    EXPECT_TRUE(page_->Calibrating());
    EXPECT_TRUE(page_->Run().Polling());
    Tap(IDC_START);  // and then stops
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[1].text,
              u"You have not successfully calibrated the compass.  This may lead to erratic results.  Are you sure you "
              u"want to stop?");
    EXPECT_EQ(boxes.Seen()[1].caption, u"Warning");
    EXPECT_FALSE(page_->Run().Polling());
    EXPECT_EQ(StartText(), "Start Calibration");
    EXPECT_TRUE(Control(IDC_SIMPLE)->isEnabled());
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
    EXPECT_TRUE(sim::PtySimulator::WaitFor([&] { return !sim_->OnSensorLine(); }, 10000));
    compass::S_KCM_ELEMENT_SELECTION selection{};
    sim_->WithCompass([&](sim::CompassSensor& sensor) { selection = sensor.Selection(); });
    EXPECT_EQ(selection.m_ulMask1, 0x7u);
    // The posted end of the thread changes nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
}

TEST_F(CompassPageTest, ACalibrationInAdvancedModeEndsByItselfStoresAndUnlocksTheTabs) {
    Connect();
    const double before = line_.SensorError();
    ui::ScriptedMessageBoxes boxes;  // OK to every message
    Tap(IDC_ADVANCED);
    Tap(IDC_START);
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return owner_.TabStatus().size() == 2; }, std::chrono::minutes(4)));
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
    EXPECT_EQ(StartText(), "Start Calibration");
    EXPECT_FALSE(page_->Calibrating());
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Magnetic Field Calibration");
    EXPECT_TRUE(boxes.Seen()[1].text.starts_with(u"Calibration Complete."));
    const double after = line_.SensorError();
    EXPECT_GT(before, 4.0);
    EXPECT_LT(after, 0.5);
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "files" / "CalibrationOLD.CAL"));

    // Stopping a later run asks nothing: a calibration is stored.
    boxes.Push(ui::IDNO);
    Tap(IDC_START);
    EXPECT_TRUE(page_->Calibrating());
    Tap(IDC_START);
    EXPECT_FALSE(page_->Calibrating());
    EXPECT_EQ(boxes.Seen().size(), 2u);
}

TEST_F(CompassPageTest, PageCommandsRepaintTheGridAndKeepTheFolderPath) {
    const std::u16string folder = u"\\Storage Card\\Project";
    EXPECT_EQ(page_->Execute(u"SetFolderPath", uint32_t(folder.size() * 2), PageData(folder.c_str()), 0, 0, nullptr),
              S_OK);
    EXPECT_EQ(page_->FolderPath(), folder);
    page_->Run().Grid().UpdateSampleCell(6, 2, 3, 3);
    EXPECT_EQ(page_->Execute(u"Settings Changed", 0, 0, 0, 0, nullptr), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(GridCell(page_->grab().toImage(), 6, 0, 1), Colour(kCellCurrent));
    EXPECT_EQ(page_->Broadcast(u"Settings Changed", 0, 0, nullptr), S_OK);
}

}  // namespace
}  // namespace velmora::pages
