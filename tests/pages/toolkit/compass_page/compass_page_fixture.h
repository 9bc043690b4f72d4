// The compass page offscreen for its tests: the page over a fake owner that records the owner's
// commands, taps, the grid as the screen shows it, and the simulated instrument on a serial line.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QRadioButton>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "pages/toolkit/compass_page/compass_page.h"
#include "pages/toolkit/compass_page/compass_page_ids.h"
#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/compass_page/simulated_line.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages::fakes {

namespace sim = velmora::simulator;
using namespace compass_ids;

inline constexpr int kPortNumber = 11;

// The owner as the page sees it: it records "SetTabStatus" and hands the page a serial line.
class FakeOwner : public IPageCommand {
public:
    // Broadcasts are accepted but leave no trace; commands sent through Execute are the ones
    // recorded.
    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue, uint32_t, PageValue,
                    const void* sender) override {
        // The lock is shared with TabStatus and Senders, so a command may arrive on one thread
        // while a test reads on another.
        std::lock_guard lock(m_lock);
        // The status number travels in the first size argument. Senders are kept for every
        // command, so the two lists need not have the same length.
        if (name == u"SetTabStatus") m_status.push_back(size1);
        m_senders.push_back(sender);
        return S_OK;
    }
    // This and the message getters below fail, but those with a single output clear it first, so a
    // caller that ignores the result reads null or 0.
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

    // Returns a copy made under the lock, so the caller can compare it while further commands are
    // being recorded.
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

// Registers the module and fills it before wrapping it, so the page finds its resources from its
// constructor on.
inline PageResources Resources() {
    auto module = ui::ResourceModule::Register(u"CompassPageTests");
    AddCompassPageResources(*module);
    return PageResources(module);
}

inline QColor Colour(uint32_t colorRef) { return ui::ColorFromRef(colorRef); }

class CompassPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = std::make_unique<CCompassPage>(Resources(), clock_, root_.path() / "files");
        std::filesystem::create_directories(root_.path() / "files");
        // The owner is set before Create, so it is already there for anything the page does while
        // it is being created. The page holds the address of a fixture member and must not outlive
        // it.
        page_->m_pOwner = &owner_;
        ASSERT_TRUE(page_->Create(nullptr));
        page_->show();
        Resize(QSize(480, 640));
    }
    // The page has to go first. Members are destroyed in reverse order, so without this line_
    // would be gone while page_, and perhaps a run still polling, was using its port.
    void TearDown() override { page_.reset(); }
    // Takes device pixels, while Qt sizes widgets in logical ones: at a ratio of 2, 480 by 640
    // becomes 240 by 320. Handling the events lets the new layout settle before a test measures
    // it.
    void Resize(QSize device) {
        const double ratio = page_->devicePixelRatioF();
        page_->resize(int(std::lround(device.width() / ratio)), int(std::lround(device.height() / ratio)));
        QCoreApplication::processEvents();
    }
    // The simulated instrument on a serial line that the owner hands the page.
    void Connect() {
        std::string error;
        // A failed ASSERT leaves just this helper, not the test, and sim_ then stays null.
        ASSERT_TRUE(line_.Open(kPortNumber, clock_, error)) << error;
        sim_ = line_.sim.get();
        EXPECT_EQ(page_->SetPort(line_.port.Get()), 1);
        page_->Run().Port().SetTiming({1000, 10});
        line_.Nod();
    }
    void Tap(uint32_t id) {
        QWidget* control = ui::FindControl(page_.get(), int(id));
        ASSERT_TRUE(control) << id;
        // The control's centre is mapped to page coordinates because the tap is given to the page,
        // as a finger on the screen would be.
        ui::test::TapAt(page_.get(), control->mapTo(page_.get(), control->rect().center()));
        QCoreApplication::processEvents();
    }
    template <class T = QWidget>
    T* Control(uint32_t id) {
        // Gives null if the page has no such control of type T, and callers that use the result
        // directly rely on the id being right.
        return ui::FindControl<T>(page_.get(), int(id));
    }
    std::u16string Value(uint32_t id) { return Control<CLabelCtrl>(id)->m_item.m_strText; }
    QString StartText() { return Control<CIconButton>(IDC_START)->text(); }
    // The grid as the screen shows it, a display cell's centre.
    QColor GridCell(const QImage& shot, uint32_t column, uint32_t displayRow, uint32_t rows) {
        QWidget* grid = Control(IDC_GRID);
        const double ratio = page_->devicePixelRatioF();
        // Always divides by 12 columns, so it does not suit a grid narrowed by SetCounts. The
        // caller passes 1 row for Simple mode and 4 for Advanced. With a width of 480 a column
        // takes 40, and column 6 is sampled at 6 * 40 + 20 = 260.
        const int width = grid->width() / 12, height = grid->height() / int(rows);
        const QPoint at = grid->mapTo(page_.get(), QPoint(int(column) * width + width / 2,
                                                          int(displayRow) * height + height / 2));
        // The grabbed image is in device pixels, the point in logical ones.
        return shot.pixelColor(at * ratio);
    }
    void Save(const QString& name) {
        // Without the environment variable nothing is written, so ordinary runs leave no pictures.
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
            page_->grab().save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    test::TestRoot root_{false};
    clock::FakeClock clock_;
    // Declared after clock_, so it is destroyed before the clock it refers to.
    clock::ScopedDefault defaultClock_{clock_};
    FakeOwner owner_;
    std::unique_ptr<CCompassPage> page_;
    fakes::SimulatedLine line_;
    // Borrowed from line_, and null until Connect has succeeded.
    sim::PtySimulator* sim_ = nullptr;
};

}  // namespace velmora::pages::fakes
