// A stand-in user-interface manager for running the real program in tests: registered under its own
// ProgID (a test's setup file names it in place of the real one), it hosts one plain widget over the
// main window's layout area and writes what reaches it to "ui-manager.log" in the device root.
#include <array>
#include <cstring>
#include <fstream>
#include <string>

#include <QLabel>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/ui_manager.h"
#include "platform/com/module.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/windows.h"

namespace {

using namespace velmora;

// Each call opens the log for appending and the temporary stream closes at the end of the
// statement, so a line is in the file once the call returns and a test can read it while the
// program still runs.
void Log(const std::string& line) { std::ofstream(fs::DeviceRoot() / "ui-manager.log", std::ios::app) << line << '\n'; }

// Calls that carry something worth checking write one log line, while the rest just answer S_OK,
// so the host's start-up sequence runs through and the order of lines shows the order of calls.
// Setup creates the one label and UnInitialize deletes it.
class TestUIManager final : public com::Object<IBehavior, IUIManager, IManagerBehavior> {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG ulFlags) override {
        const std::u16string_view method = pMethod ? pMethod : u"";
        if (method == u"Broadcast") {
            std::string line = "Broadcast " + std::to_string(ulFlags);
            // The size counts bytes, and fewer than two hold no UTF-16 unit. Six bytes give three
            // units: 'a', 'b' and a terminator are logged as "ab" after the flags. An odd last
            // byte is dropped by the division.
            if (pData1 && lSize1 && *lSize1 >= 2) {
                std::u16string payload(static_cast<size_t>(*lSize1) / 2, u'\0');
                // Copying avoids reading UTF-16 units through a byte pointer that may not be
                // aligned for them.
                std::memcpy(payload.data(), pData1, payload.size() * 2);
                if (!payload.empty() && payload.back() == u'\0') payload.pop_back();
                line += " " + text::ToUtf8(payload);
            }
            Log(line);
        } else if (method == u"Start") {
            Log("Start");
        }
        return S_OK;
    }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { Log("Initialize"); return S_OK; }
    HRESULT UnInitialize() override {
        Log("UnInitialize");
        delete hosted_;
        // Deleting the label also takes it out of its parent's child list. With the pointer
        // cleared, a repeated call deletes null, which does nothing.
        hosted_ = nullptr;
        return S_OK;
    }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) override {
        S_MENUCOMMAND block{};
        // A missing or short payload leaves the zeroed block as it is, so the line then ends in
        // command 0.
        if (pData && iIntData && *iIntData >= static_cast<int>(sizeof block)) std::memcpy(&block, pData, sizeof block);
        Log("SendEvent " + std::to_string(ulFlags) + " " + std::to_string(block.m_dwCommandId));
        return S_OK;
    }
    HRESULT GetID(int* id) override {
        *id = eUIManager;
        return S_OK;
    }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    HRESULT Setup(LPWSTR, ULONG lhWnd, ULONG, ULONG, S_TOOLBARINFO* toolbar) override {
        // Logged before the window is looked up, so the line proves the call and not that a label
        // was made. A null toolbar is logged as 0.
        Log("Setup toolbar " + std::to_string(toolbar ? toolbar->m_dwNextCommandId : 0));
        if (QWidget* area = ui::WindowFromHandle(lhWnd)) {
            hosted_ = new QLabel(QStringLiteral("Hosted control area\n(stand-in user-interface manager)"), area);
            hosted_->setAlignment(Qt::AlignCenter);
            hosted_->setStyleSheet(QStringLiteral("background: #dfe9f3; border: 1px solid #5a7fa6;"));
            // The size is taken once, here. Invalidate and UpdateLayout do nothing, so the label
            // doesn't follow a later resize of the area.
            hosted_->setGeometry(area->rect());
            // A child added to a parent that is already visible stays hidden until it is shown.
            hosted_->show();
        }
        return S_OK;
    }
    HRESULT Invalidate(ULONG) override { return S_OK; }
    HRESULT GetUIManager(IUnknown** p) override {
        *p = static_cast<IBehavior*>(this);
        return S_OK;
    }
    HRESULT UpdateLayout(LPWSTR) override { return S_OK; }

    HRESULT SetTask(LPWSTR) override { return S_OK; }
    // Its one "control" is the label it hosts.
    HRESULT GetBehaviors(LPWSTR, LPWSTR, LPWSTR, int* count, SBehavior** list) override {
        if (!count || !list) return E_POINTER;
        *list = static_cast<SBehavior*>(CoTaskMemAlloc(sizeof(SBehavior)));
        if (!*list) return E_OUTOFMEMORY;
        // CoTaskMemAlloc doesn't clear its memory, so the members not set below would otherwise
        // hold garbage. The caller releases the array with CoTaskMemFree.
        std::memset(*list, 0, sizeof(SBehavior));
        (*list)->m_pIBeh = static_cast<IBehavior*>(this);
        *count = 1;
        return S_OK;
    }
    HRESULT LoadTasks(int count, int, VARIANT*) override {
        Log("LoadTasks " + std::to_string(count));
        return S_OK;
    }
    HRESULT GetTasks(int* count, int*, VARIANT*) override {
        Log("GetTasks");
        // With a count of zero the untouched id and name outputs hold nothing to read.
        if (count) *count = 0;
        return S_OK;
    }

private:
    // Null until Setup finds a window for the handle, and again after UnInitialize.
    QLabel* hosted_ = nullptr;
};

constexpr CLSID kClsid = com::Guid("54F66B06-9328-474D-8361-415045502C28");

const std::array<com::ClassEntry, 1> kClasses = {{
    {{kClsid, u"VelmoraTest.UIManager.1", u"VelmoraTest.UIManager", u"Test UIManager Class", u"Free"},
     &com::SingletonFactoryOf<TestUIManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"VelmoraTest 1.0 Type Library")
