// The stand-in controls of fake_control.h. Besides the hosted-control contract they answer
// "AskOperator" (a message box from whatever thread runs the step) and "Paint" (paints into the
// control's backing store from the calling thread).
#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <QEvent>
#include <QPointer>

#include "framework/include/event_codes.h"
#include "managers/core/behavior_base.h"
#include "managers/screens/layout.h"
#include "platform/com/module.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"
#include "tests/managers/screens/fake_control.h"

namespace {

using namespace velmora;
using ui::MenuItem;

std::shared_ptr<ui::ResourceModule> Resources() {
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(test::kFakeControlResources);
        m->SetMenu(202, {{MenuItem::Popup(u"File", {MenuItem::Command(u"Open A", 100), MenuItem::Command(u"Open B", 101),
                                                     MenuItem::Command(u"Open C", 102)}),
                          MenuItem::Popup(u"&Tools", {MenuItem::Command(u"Tool", 103)}),
                          MenuItem::Popup(u"View", {MenuItem::Separator(),
                                                    MenuItem::Popup(u"Zoom", {MenuItem::Command(u"In", 104)})})}});
        m->SetToolbar(205, {16, 16, {100, 0, 101}});
        QImage strip(32, 16, QImage::Format_RGB32);
        strip.fill(Qt::green);
        m->SetBitmap(205, strip);
        m->SetStrings({{100, u"Open the first file\nOpen A"}, {101, u"Open the second file\nOpen B"}});
        return m;
    }();
    return module;
}

template <Qt::GlobalColor Colour>
class FakeControl : public com::Object<CBehaviorBase, IHostedControl, test::IFakeControlProbe> {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) override {
        const std::u16string method(text::View(pMethod));
        if (method == u"GetModule") {
            if (pData1) {
                const ULONG handle = Resources()->Handle();
                std::memcpy(pData1, &handle, sizeof(handle));
            }
            if (lSize1) *lSize1 = 4;
            Log(u"GetModule");
        } else if (method == u"SetHWND") {
            host_ = ui::HandleFromPointer(pData1);
            Log(u"SetHWND");
        } else if (method == u"Configure") {
            Log(text::Format(u"Configure %d", lSize1 ? *lSize1 : -1));
        } else if (method == u"Initialize Control") {
            Log(text::Format(u"Initialize Control %s", pData1 ? u"document" : u"none"));
        } else if (method == u"Change Units") {
            Log(text::Format(u"Change Units %d", lSize1 ? *lSize1 : -1));
        } else if (method == u"AskOperator") {
            // Runs on the caller's thread (a chain step) and waits for the operator's answer.
            Log(u"Asking");
            const int answer = ui::MessageBox(host_, u"Keep the edge ensembles?", u"Edge", ui::MB_YESNO | ui::MB_ICONQUESTION);
            Log(text::Format(u"Answer %d", answer));
        } else if (method == u"ProcessEnsemble") {
            Log(u"ProcessEnsemble");
        } else if (method == u"Paint") {
            store_->Paint([](QPainter& painter) { painter.fillRect(0, 0, 8, 8, Qt::black); });
            Log(u"Painted");
        }
        return S_OK;
    }
    HRESULT Initialize(IUnknown* app, LPWSTR name, LPWSTR type, LONG size, LONG* params) override {
        CBehaviorBase::Initialize(app, name, type, size, params);
        Log(u"Initialize " + std::u16string(text::View(name)));
        return S_OK;
    }
    HRESULT UnInitialize() override {
        Log(u"UnInitialize");
        return S_OK;
    }
    HRESULT SetMember(LPWSTR text, eBEHAVIOR_MEMBER member) override {
        CBehaviorBase::SetMember(text, member);
        Log(text::Format(u"SetMember %d %s", static_cast<int>(member), text));
        return S_OK;
    }
    HRESULT SendEvent(int count, IUnknown** caller, int* size, BYTE* data, SData*, ULONG code) override {
        auto name = [&] {
            return size && data ? std::u16string(reinterpret_cast<const char16_t*>(data), static_cast<size_t>(*size))
                                : std::u16string();
        };
        switch (code) {
            case eSET_NAME:
                Log(u"Name " + name());
                break;
            case eSET_SUBSCRIPTION:
                Log(text::Format(u"Subscription %d %s", count, name().c_str()));
                break;
            case eSET_PUBLICATION:
                Log(text::Format(u"Publication %d %s", count, name().c_str()));
                break;
            case eGET_WINDOW_RECT: {
                if (!size || !data) break;
                int32_t rect[4] = {};
                const Handle32 host = host_;
                ui::Invoke([&] {
                    if (QWidget* window = ui::WindowFromHandle(host)) {
                        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
                        rect[0] = origin.x();
                        rect[1] = origin.y();
                        rect[2] = origin.x() + window->width();
                        rect[3] = origin.y() + window->height();
                    }
                });
                *size = 16;
                std::memcpy(data, rect, sizeof(rect));
                break;
            }
            case eGET_WINDOW_STYLE: {
                if (!size || !data) break;
                const uint32_t style = WS_CHILD;
                *size = 4;
                std::memcpy(data, &style, sizeof(style));
                break;
            }
            case eEND_OF_DATA:
                Log(text::Format(u"Event 18 %d %s", count, caller && *caller ? u"sender" : u"none"));
                break;
            default:
                if (code >= 5000) {
                    Log(text::Format(u"Broadcast %d", static_cast<int>(code)));
                    if (code == 5001) {
                        // Start-up: the control shows its host window.
                        const Handle32 host = host_;
                        ui::RunOnGui([host] {
                            if (QWidget* window = ui::WindowFromHandle(host)) window->show();
                        });
                    }
                }
                break;
        }
        return S_OK;
    }
    HRESULT GetModule(ULONG* module) override {
        if (module) *module = com::ThisModuleHandle();
        return S_OK;
    }

    HRESULT CreateControlWindow(QWidget* host, QWidget** widget) override {
        if (!host || !widget) return E_POINTER;
        auto* view = new ui::BackingStoreWidget(store_, host);  // owned by the host
        store_->Attach(ui::WindowHandle(view));
        widget_ = view;
        *widget = view;
        return S_OK;
    }
    HRESULT OnWindowMessage(uint32_t message, uint32_t wParam, int32_t lParam, int32_t* result) override {
        Log(text::Format(u"Command %d %d %d", static_cast<int32_t>(message), static_cast<int32_t>(wParam), lParam));
        if (result) *result = 0;
        return S_OK;
    }

    HRESULT GetLog(LPWSTR* text) override {
        if (!text) return E_POINTER;
        std::lock_guard lock(mutex_);
        *text = com::TaskAllocString(log_);
        return S_OK;
    }
    HRESULT GetWidget(QWidget** widget) override {
        if (!widget) return E_POINTER;
        *widget = widget_.data();
        return S_OK;
    }

protected:
    void Log(const std::u16string& line) {
        std::lock_guard lock(mutex_);
        log_ += line + u"\n";
    }

    std::mutex mutex_;
    std::u16string log_;
    std::atomic<Handle32> host_{0};
    std::shared_ptr<ui::BackingStore> store_ = std::make_shared<ui::BackingStore>(QSize(480, 640), Colour);
    QPointer<QWidget> widget_;
};

// A control whose creation always fails.
class BrokenControl : public FakeControl<Qt::black> {
public:
    HRESULT FinalConstruct() override { return E_OUTOFMEMORY; }
};

// The lifetime control: its widget keeps a plain pointer to it and calls it on kCallOwnerEvent.
std::mutex g_lifetimeMutex;
std::set<const void*> g_aliveControls;  // guarded by g_lifetimeMutex
LONG g_callsWhileAlive = 0;            // guarded by g_lifetimeMutex
LONG g_callsAfterRelease = 0;          // guarded by g_lifetimeMutex

class LifetimeControl;

class OwnerCallingWidget : public QWidget {
public:
    OwnerCallingWidget(LifetimeControl* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    bool event(QEvent* e) override;

private:
    LifetimeControl* owner_;  // not counted: the page's owner pointer
};

class LifetimeControl : public FakeControl<Qt::gray>, public test::ILifetimeProbe {
public:
    LifetimeControl() {
        std::lock_guard lock(g_lifetimeMutex);
        g_aliveControls.insert(this);
    }
    ~LifetimeControl() override {
        std::lock_guard lock(g_lifetimeMutex);
        g_aliveControls.erase(this);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (iid == test::ILifetimeProbe::kIID) {
            *object = static_cast<test::ILifetimeProbe*>(this);
            AddRef();
            return S_OK;
        }
        return FakeControl<Qt::gray>::QueryInterface(iid, object);
    }
    ULONG AddRef() override { return FakeControl<Qt::gray>::AddRef(); }
    ULONG Release() override { return FakeControl<Qt::gray>::Release(); }

    HRESULT CreateControlWindow(QWidget* host, QWidget** widget) override {
        if (!host || !widget) return E_POINTER;
        widget_ = new OwnerCallingWidget(this, host);  // owned by the host
        *widget = widget_;
        return S_OK;
    }
    HRESULT GetCounts(LONG* alive, LONG* callsWhileAlive, LONG* callsAfterRelease) override {
        std::lock_guard lock(g_lifetimeMutex);
        *alive = static_cast<LONG>(g_aliveControls.size());
        *callsWhileAlive = g_callsWhileAlive;
        *callsAfterRelease = g_callsAfterRelease;
        return S_OK;
    }
    // What the widget calls; it looks the control up first, so that a call after the release is
    // counted instead of reaching freed memory.
    static void Called(const LifetimeControl* control) {
        std::lock_guard lock(g_lifetimeMutex);
        if (g_aliveControls.count(control)) {
            ++g_callsWhileAlive;
        } else {
            ++g_callsAfterRelease;
        }
    }
};

bool OwnerCallingWidget::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(test::kCallOwnerEvent)) {
        LifetimeControl::Called(owner_);
        return true;
    }
    return QWidget::event(e);
}

constexpr CLSID kLifetimeControl = com::Guid("5D7A1E93-2C48-4B6F-8E05-A9C3D71B2F64");
constexpr CLSID kBrokenControl = com::Guid("E4A18B07-3C59-4F6D-9A20-7B5C1D83E694");
constexpr CLSID kFakeTransect = com::Guid("0B6E9D42-17A3-4C58-8E2F-D4C93A71B605");
constexpr CLSID kFakeStation = com::Guid("9C25F1E8-6B04-4D7A-B3E9-58A1D0C46F72");

const std::array<com::ClassEntry, 4> kClasses = {{
    {{kLifetimeControl, test::kLifetimeControlProgId, u"VelmoraTest.LifetimeControl", u"LifetimeControl Class",
      u"Free"},
     &com::FactoryOf<LifetimeControl>},
    {{kFakeTransect, test::kFakeTransectProgId, u"VelmoraTest.FakeTransect", u"FakeTransect Class", u"Free"},
     &com::FactoryOf<FakeControl<Qt::red>>},
    {{kFakeStation, test::kFakeStationProgId, u"VelmoraTest.FakeStation", u"FakeStation Class", u"Free"},
     &com::FactoryOf<FakeControl<Qt::blue>>},
    {{kBrokenControl, test::kBrokenControlProgId, u"VelmoraTest.BrokenControl", u"BrokenControl Class", u"Free"},
     &com::FactoryOf<BrokenControl>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"FakeControls")
