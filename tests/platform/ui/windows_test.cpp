#include "platform/ui/windows.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <thread>

using namespace velmora;
using namespace velmora::ui;

TEST(WindowHandles, OneStableNonZeroHandlePerWidget) {
    QWidget a;
    QWidget b;
    const Handle32 ha = WindowHandle(&a);
    const Handle32 hb = WindowHandle(&b);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(hb, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(WindowHandle(&a), ha);
    EXPECT_EQ(WindowFromHandle(ha), &a);
    EXPECT_EQ(WindowFromHandle(hb), &b);
    EXPECT_EQ(WindowHandle(nullptr), 0u);
    EXPECT_EQ(WindowFromHandle(0), nullptr);
    EXPECT_EQ(HandleFromPointer(HandleAsPointer(ha)), ha);
}

TEST(WindowHandles, DestroyedWidgetsAreForgottenWithTheirChildren) {
    const size_t before = WindowHandleCount();
    auto parent = std::make_unique<QWidget>();
    auto* child = new QLabel(parent.get());  // owned by parent
    const Handle32 hp = WindowHandle(parent.get());
    const Handle32 hc = WindowHandle(child);
    EXPECT_EQ(WindowHandleCount(), before + 2);
    EXPECT_TRUE(IsWindowHandle(hc));

    parent.reset();
    EXPECT_FALSE(IsWindowHandle(hp));
    EXPECT_FALSE(IsWindowHandle(hc));
    EXPECT_EQ(WindowFromHandle(hp), nullptr);
    EXPECT_EQ(WindowFromHandle(hc), nullptr);
    EXPECT_EQ(WindowHandleCount(), before);

    // A new widget never gets a stale handle back.
    QWidget fresh;
    EXPECT_NE(WindowHandle(&fresh), hp);
    EXPECT_NE(WindowHandle(&fresh), hc);
}

TEST(WindowHandles, InvalidatingAWindowThatIsGoneDoesNothing) {
    auto widget = std::make_unique<QWidget>();
    const Handle32 handle = WindowHandle(widget.get());
    std::thread worker([handle] { Invalidate(handle); });
    worker.join();
    widget.reset();  // gone before the posted repaint runs
    EXPECT_TRUE(PumpEventsUntil([] { return true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindowHandle(handle));
}

TEST(ControlIds, ControlsAreFoundByIdDepthFirstInCreationOrder) {
    QWidget dialog;
    auto* edit = AddControl<QLineEdit>(&dialog, 1001, QRect(5, 5, 80, 20));
    auto* group = new QWidget(&dialog);  // a container without an id
    auto* nested = AddControl<QPushButton>(group, 1002, QRect());
    auto* duplicate = AddControl<QLabel>(&dialog, 1001, QRect());

    EXPECT_EQ(FindControl(&dialog, 1001), edit);  // the first of two with the same id
    EXPECT_EQ(FindControl(&dialog, 1002), nested);
    EXPECT_EQ(FindControl<QPushButton>(&dialog, 1002), nested);
    EXPECT_EQ(FindControl<QLabel>(&dialog, 1002), nullptr);  // wrong type
    EXPECT_EQ(FindControl(&dialog, 9999), nullptr);
    EXPECT_EQ(FindControl(group, 1001), nullptr);  // only below the dialog given
    EXPECT_EQ(ControlId(duplicate), 1001);
    EXPECT_EQ(ControlId(group), 0);
    EXPECT_EQ(edit->geometry(), QRect(5, 5, 80, 20));
}
