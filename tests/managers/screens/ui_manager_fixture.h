// The stage of the user-interface manager's tests: a main program's frame (toolbar, main window,
// status bar) and base menu, a set-up loader registering the two fake controls (the transect once
// more with the controls' configuration schema) and one control whose class does not exist, an application manager with a message store, and the manager
// itself, created by ProgID, initialised and set up.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/ui_manager.h"
#include "framework/store/memory_manager.h"
#include "platform/com/module.h"
#include "platform/ui/resources.h"
#include "tests/framework/hub/fake_loader.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/screens/fake_control.h"
#include "tests/support/test_support.h"

namespace velmora::test {

// Hands out the message store; its setup document is itself.
class FakeAppManager : public com::Object<IAppManager> {
public:
    CMemoryManager store;

    HRESULT Create(LPWSTR, ULONG, ULONG) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT GetManager(eCOMPONENT_TYPE, IUnknown** manager) override {
        if (manager) *manager = nullptr;
        return S_OK;
    }
    HRESULT GetManagers(int*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetMemoryManager(ULONG** memory) override {
        *memory = reinterpret_cast<ULONG*>(&store);
        return S_OK;
    }
    HRESULT InitManagers(LONG, ULONG*) override { return S_OK; }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = static_cast<IAppManager*>(this);
        return S_OK;
    }
    HRESULT GetCurrentProjectName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT LoadProject(LPWSTR) override { return E_NOTIMPL; }
    HRESULT SaveProject(LPWSTR, LONG) override { return E_NOTIMPL; }
};

// The main window's client area: 240 x 268, under a 20-pixel toolbar.
inline constexpr int kClientWidth = 240;
inline constexpr int kClientHeight = 268;

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads tasks into the manager (the records stay the test's).
    HRESULT Load(const std::vector<TaskSpec>& tasks);
    // Two hosted controls in one task: "Velmora" (transect, top half, visible) and a second
    // "Velmora" (station, bottom left quarter).
    HRESULT LoadTwoControls();
    static StepSpec HostedStep(std::u16string id, std::u16string name, std::vector<std::u16string> values);

    // The hosted behaviour of an instance name (FIND_BEHAVIOR), or null.
    IBehavior* Find(std::u16string_view name);
    com::ComPtr<IFakeControlProbe> Probe(std::u16string_view name);
    static std::u16string LogOf(IFakeControlProbe* probe);
    std::u16string Log(std::u16string_view name) { return LogOf(Probe(name).Get()); }

    HRESULT Execute(std::u16string_view method, IUnknown* caller = nullptr, LONG* size1 = nullptr,
                    void* data1 = nullptr, LONG* size2 = nullptr, void* data2 = nullptr, ULONG flags = 0);
    HRESULT SendCommand(ULONG code, uint32_t id, uint32_t wParam = 0, int32_t lParam = 0);
    // Lets the GUI thread run what was posted to it.
    static void Pump();

    TestRoot root_;
    FakeErrorManager errors_;
    std::unique_ptr<FakeLoader> loader_;
    com::ComPtr<FakeAppManager> app_;
    std::unique_ptr<QWidget> frame_;
    QToolBar* toolbar_ = nullptr;
    QWidget* client_ = nullptr;
    QStatusBar* status_ = nullptr;
    S_TOOLBARINFO toolbarInfo_{};
    std::shared_ptr<ui::ResourceModule> program_;
    com::ComPtr<IBehavior> manager_;
    com::ComPtr<IUIManager> ui_;
    com::ComPtr<IManagerBehavior> tasks_;
};

}  // namespace velmora::test
