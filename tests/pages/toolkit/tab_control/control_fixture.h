// A moving-boat control made in the test with recording pages, hosted in a window of the test and
// driven as the user-interface manager drives it: module handle, host window, Initialize with an
// application manager (its message store and set-up document), the array names, "Configure", then
// the version and start-up broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/store/memory_manager.h"
#include "managers/core/behavior_base.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "pages/transect/module/transect_control.h"
#include "platform/com/comptr.h"
#include "platform/xml/document_object.h"
#include "tests/pages/toolkit/tab_control/recording_page.h"
#include "tests/support/test_support.h"

namespace velmora::pages::test {

inline constexpr char16_t kResults[] = u"DischargeResults";
inline constexpr char16_t kEnsembles[] = u"Ensembles";

// An application manager that hands out a message store, a document and the managers a test
// puts in place.
class FakeAppManager : public com::Object<IAppManager> {
public:
    HRESULT Create(LPWSTR, ULONG, ULONG) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT GetManager(eCOMPONENT_TYPE kind, IUnknown** out) override;
    HRESULT GetManagers(int* count, IUnknown** block) override;
    HRESULT GetMemoryManager(ULONG** store) override {
        *store = reinterpret_cast<ULONG*>(&memory);
        return S_OK;
    }
    HRESULT InitManagers(LONG, ULONG*) override { return S_OK; }
    HRESULT GetSetupXMLDoc(IUnknown** out) override {
        if (out) *out = document;
        return S_OK;
    }
    HRESULT GetCurrentProjectName(LPWSTR* name) override {
        if (name) *name = project.empty() ? nullptr : com::TaskAllocString(project);
        return S_OK;
    }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return S_OK; }
    HRESULT LoadProject(LPWSTR) override { return S_OK; }
    HRESULT SaveProject(LPWSTR name, LONG) override {
        savedProjects.emplace_back(name ? name : u"");
        return S_OK;
    }

    std::u16string project;                        // the project loaded (none: empty)
    std::vector<std::u16string> savedProjects;     // SaveProject's names, in order
    IUnknown* managers[eTOTALNMBOFMANAGERS] = {};  // borrowed
    CMemoryManager memory;
    IUnknown* document = nullptr;  // borrowed
};

// The runtime manager as the control looks its discharge behaviour up: behaviours by their names,
// each writing down what every "Change Compass" gives it: the use, as the first data argument's
// presence (the argument carries the use in its value and points at nothing).
class FakeRuntimeManager final : public com::Object<IManagerBehavior> {
public:
    class Behaviour final : public com::Object<CBehaviorBase> {
    public:
        HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG*, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) override {
            std::lock_guard lock(mutex_);
            if (pMethod && std::u16string_view(pMethod) == u"Change Compass") compass_.push_back(pData1 != nullptr);
            return S_OK;
        }
        // The use of each "Change Compass", in order.
        std::vector<bool> Compass() const {
            std::lock_guard lock(mutex_);
            return compass_;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<bool> compass_;
    };

    // A behaviour of this name.
    Behaviour& Add(std::u16string name) {
        return *behaviours_.emplace_back(std::move(name), com::MakeObject<Behaviour>()).second.Get();
    }

    HRESULT SetTask(LPWSTR) override { return S_OK; }
    HRESULT GetBehaviors(LPWSTR, LPWSTR name, LPWSTR, int* count, SBehavior** list) override {
        const std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
        std::vector<IBehavior*> found;
        for (const auto& [behaviourName, behaviour] : behaviours_)
            if (wanted.empty() || behaviourName == wanted) found.push_back(behaviour.Get());
        *count = static_cast<int>(found.size());
        *list = static_cast<SBehavior*>(CoTaskMemAlloc(sizeof(SBehavior) * std::max<size_t>(found.size(), 1)));
        for (size_t i = 0; i < found.size(); ++i) {
            std::memset(&(*list)[i], 0, sizeof(SBehavior));
            (*list)[i].m_pIBeh = found[i];
        }
        return S_OK;
    }
    HRESULT LoadTasks(int, int, VARIANT*) override { return S_OK; }
    HRESULT GetTasks(int*, int*, VARIANT*) override { return S_OK; }

private:
    std::vector<std::pair<std::u16string, com::ComPtr<Behaviour>>> behaviours_;
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the control (with `services`), hosts it and hands it its names and record.
    void Make(SControlServices services = {}, RecordingPageSettings settings = {});
    // Hosts a control the test made (another edition's) as Make hosts the moving-boat control; the
    // helpers below then drive it. The test keeps it alive.
    void Host(CTabCtrlCore& control);
    // Broadcasts 5004 (version "0.01") and 5001, then lets the GUI thread run what was posted.
    void StartUp();
    // Make with the control on `clock` (which outlives the control's worker), then StartUp.
    void MakeOnClock(clock::Clock& clock);
    static void Pump();

    HRESULT Command(std::u16string_view name, uint32_t size1 = 0, PageValue data1 = 0, uint32_t size2 = 0,
                    PageValue data2 = 0, const void* sender = nullptr);
    HRESULT SendEvent(ULONG code, int size = 0, BYTE* data = nullptr, int index = 0);
    CTabView& View();
    RecordingPage* Page(int tab);
    // A discharge result of the store's shape: (q + 28) doubles, the good-bin count at byte 116.
    static std::vector<BYTE> Result(int16_t goodBins, int16_t q = 2, size_t extraBytes = 0);
    void AddResult(const std::vector<BYTE>& bytes, const char16_t* array = kResults);

    // A device root of the test's own: the control looks for a storage card there, and writes
    // what it captures from the instrument.
    velmora::test::TestRoot root_{false};
    ULONG resultArraySize_ = 1000;  // the most messages the result array holds
    S_TABCTRL_CONFIG config_{};
    PageLog log_;
    std::vector<STabPageSpec> pages_;
    com::ComPtr<FakeAppManager> app_;
    com::ComPtr<IXmlDocument> document_;
    std::unique_ptr<QWidget> host_;
    com::ComPtr<CVelmoraTabCtrl> control_;
    CTabCtrlCore* hosted_ = nullptr;  // the control hosted (control_ after Make)
};

}  // namespace velmora::pages::test
