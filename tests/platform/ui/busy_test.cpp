// The busy overlay: while a page's long operation runs, the GUI thread serves its events but a
// second tap on the page never reaches it.
#include "platform/ui/busy.h"

#include "platform/ui/feedback.h"
#include "tests/managers/core/eventually.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace velmora::ui;
using velmora::ui::test::TapAt;

namespace {

// A page with a Stop button whose handler runs a long operation under the overlay.
struct StopPage {
    StopPage() {
        auto* layout = new QVBoxLayout(&page);  // owned by the page
        stop = new QPushButton("Stop", &page);
        other = new QLineEdit(&page);
        layout->addWidget(stop);
        layout->addWidget(other);
        page.resize(240, 160);
        page.show();
        other->setFocus();
        QCoreApplication::processEvents();
    }
    QPoint StopCentre() const { return stop->mapTo(&page, stop->rect().center()); }

    QWidget page;
    QPushButton* stop = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST(BusyOverlay, ASecondTapDuringTheOperationDoesNotReachTheButton) {
    StopPage s;
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    bool busyInside = false, cursorInside = false, servedInside = false;
    QObject::connect(s.stop, &QPushButton::clicked, [&] {
        ++entered;
        RunBusy(&s.page, [&] {
            // The operation: it waits for the instrument (here: for the test to let it go).
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    // While the operation runs, the GUI thread serves: the instrument answers, and before the
    // page is uncovered the operator taps Stop twice more.
    Post([&] {
        busyInside = IsBusy(&s.page);
        cursorInside = IsWaitCursorShown();
        servedInside = true;
        release = true;
        TapAt(&s.page, s.StopCentre());
        TapAt(&s.page, s.StopCentre());
    });
    TapAt(&s.page, s.StopCentre());

    EXPECT_TRUE(servedInside) << "the GUI thread did not serve while the operation ran";
    EXPECT_TRUE(busyInside);
    EXPECT_TRUE(cursorInside);
    EXPECT_EQ(entered, 1) << "a second tap started Stop again inside the first";
    EXPECT_FALSE(IsBusy(&s.page));
    EXPECT_FALSE(IsWaitCursorShown());
    // Afterwards the page takes taps again, and the focus is back where the tap had put it.
    EXPECT_EQ(s.page.focusWidget(), s.stop);
    Post([&] { release = true; });
    TapAt(&s.page, s.StopCentre());
    EXPECT_EQ(entered, 2);
}

TEST(BusyOverlay, KeysMeantForThePageAreTakenToo) {
    StopPage s;
    std::atomic<bool> release{false};
    Post([&] {
        QWidget* focused = QApplication::focusWidget();
        EXPECT_NE(focused, s.other);
        if (focused) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
            QCoreApplication::sendEvent(focused, &key);
        }
        release = true;
    });
    EXPECT_TRUE(RunBusy(&s.page, [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_TRUE(s.other->text().isEmpty());
}

TEST(BusyOverlay, ABusyAreaRefusesASecondRunAndAFailureUncoversIt) {
    StopPage s;
    bool nested = true;
    Post([&] { nested = RunBusy(&s.page, [] {}); });
    EXPECT_TRUE(RunBusy(&s.page, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    EXPECT_FALSE(nested);

    EXPECT_THROW(RunBusy(&s.page, [] { throw std::runtime_error("no answer from the instrument"); }),
                 std::runtime_error);
    EXPECT_FALSE(IsBusy(&s.page));
    EXPECT_FALSE(IsWaitCursorShown());
    EXPECT_EQ(s.page.findChild<QWidget*>("BusyOverlay"), nullptr);
}

// A long operation shows over the page how far it has got, kept up to date while it runs, and a
// Cancel that asks the work to end once (the work ends when it sees fit; the page stays covered
// until then).
TEST(BusyOverlay, AReportShowsHowFarTheWorkHasGotAndItsCancelAsksItToEndOnce) {
    StopPage s;
    std::atomic<bool> halfWay{false};
    std::atomic<int> cancels{0};
    const BusyReport report{[&] { return std::u16string(halfWay ? u"Half way" : u"Starting"); }, [&] { ++cancels; }};
    QString first;
    bool updated = false, stillCovered = false, disabled = false;
    Post([&] {
        QLabel* label = s.page.findChild<QLabel*>();
        QPushButton* cancel = nullptr;
        for (QPushButton* button : s.page.findChildren<QPushButton*>())
            if (button->text() == "Cancel") cancel = button;
        if (!label || !cancel) {
            ++cancels;  // the work ends; the test fails on what was not seen
            return;
        }
        first = label->text();
        halfWay = true;
        updated = PumpEventsUntil([&] { return label->text() == "Half way"; }, std::chrono::seconds(10));
        const QPoint at = cancel->mapTo(&s.page, cancel->rect().center());
        TapAt(&s.page, at);
        disabled = !cancel->isEnabled();
        TapAt(&s.page, at);
        stillCovered = IsBusy(&s.page);
    });
    EXPECT_TRUE(RunBusy(&s.page, [&] {
        while (cancels == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, report));
    EXPECT_EQ(first, "Starting");
    EXPECT_TRUE(updated);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(stillCovered);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(IsBusy(&s.page));
    EXPECT_EQ(s.page.findChild<QWidget*>("BusyOverlay"), nullptr);
}

// The program's end is never held up by a long operation: the key that ends the program passes the
// overlay on to its shortcut (every other key stays there), and a quit or the window's close asks the
// work to end as its Cancel does, once.
TEST(BusyOverlay, TheQuitKeyPassesTheOverlayAndTheProgramsEndCancelsTheWork) {
    StopPage s;
    std::atomic<int> cancels{0};
    const BusyReport report{[] { return std::u16string(u"Checking"); }, [&] { ++cancels; }};
    bool quitPasses = false, otherKeyStays = false, disabled = false;
    Post([&] {
        QWidget* overlay = s.page.findChild<QWidget*>("BusyOverlay");
        if (overlay) {
            QKeyEvent quit(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, "q");
            quit.setAccepted(false);
            QCoreApplication::sendEvent(overlay, &quit);
            quitPasses = !quit.isAccepted();
            QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier, "a");
            other.setAccepted(false);
            QCoreApplication::sendEvent(overlay, &other);
            otherKeyStays = other.isAccepted();
        }
        CancelWaits();
        CancelWaits();
        for (QPushButton* button : s.page.findChildren<QPushButton*>())
            if (button->text() == "Cancel") disabled = !button->isEnabled();
    });
    // The work ends when it is asked to (or, failing that, once the test has waited long enough).
    EXPECT_TRUE(RunBusy(
        &s.page, [&] { velmora::test::Eventually([&] { return cancels > 0; }); }, report));
    EXPECT_TRUE(quitPasses);
    EXPECT_TRUE(otherKeyStays);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(cancels, 1);
    // Once the wait is over there is nothing to cancel.
    CancelWaits();
    EXPECT_EQ(cancels, 1);
}
