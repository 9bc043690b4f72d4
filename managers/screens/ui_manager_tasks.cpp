// The user-interface manager's tasks: loading them hosts each step's control in a host window
// with its merged menus and buttons; returning them gives each hosted step its layout values.
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "managers/screens/gui_work.h"
#include "managers/screens/ui_manager.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

namespace fw = velmora::framework;
using com::ComPtr;
using text::View;

// A host window: lays the control's top widget over its whole area.
QWidget* MakeHostWindow(QWidget* parent, const SRect& rect, uint32_t style) {
    auto* host = new QWidget(parent);  // owned by the main window
    ui::SetControlId(host, kHostWindowId);
    auto* layout = new QVBoxLayout(host);  // owned by the host
    layout->setContentsMargins(0, 0, 0, 0);
    host->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    host->setVisible((style & WS_VISIBLE) != 0);
    return host;
}

}  // namespace

HRESULT CUIManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    OnGui([&] {
        const QWidget* main = ui::WindowFromHandle(m_hMainWnd);
        m_layoutArea = main ? SRect{0, 0, main->width(), main->height()} : SRect{};
    });
    // The running chain may be waiting for the GUI thread: it is ended while the GUI is served,
    // so the reset that the load begins with finds the thread idle.
    if (CTaskThread* thread = FirstThread()) ui::RunBlockingWork([thread] { thread->Reset(); });
    m_controlIndex = 0;
    return CManagerCore::LoadTasks(iCount, iSize, pVarArray);
}

void CUIManager::UndoLoad() {
    // The hosted behaviours of the earlier load are uninitialised and, with the directory,
    // released; their host windows go.
    CManagerCore::UndoLoad();
    m_bDestroying = true;
    std::vector<SHostRecord> hosts;
    {
        std::lock_guard lock(m_hostLock);
        hosts.swap(m_hosts);
    }
    DestroyHosts(std::move(hosts));
    OnGui([&] {
        m_commands.ResetMenu(m_hModule);
        ConnectBaseMenu();
        m_commands.ResetToolbar(m_pToolbar);
    });
    m_controlIndex = 0;
    m_bDestroying = false;
}

void CUIManager::DestroyHosts(std::vector<SHostRecord> hosts) {
    if (hosts.empty()) return;
    // The windows go first, on the GUI thread, and only then the records' references to their
    // controls: a widget never outlives the control it may call. From another thread this is
    // posted and nobody waits for it.
    auto records = std::make_shared<std::vector<SHostRecord>>(std::move(hosts));
    ui::RunOnGui([records] {
        for (const auto& host : *records) delete host.widget.data();
        records->clear();
    });
}

HRESULT CUIManager::ReadLayout(const S_METHOD& step, S_UILAYOUT* layout, uint32_t* used) {
    const std::u16string_view schema = Member(eSCHEMA);
    if (schema.empty()) {
        std::vector<std::u16string> values;
        for (uint16_t k = 0; k < step.m_usNumParameter && k < kFiveValueCount; ++k)
            values.emplace_back(View(step.m_pConfiguration[k].m_bstrValue));
        *layout = LayoutFromFiveValues(values);
        *used = kFiveValueCount;
        return S_OK;
    }
    ComPtr<ISchemaParser> parser;
    HRESULT hr = com::CreateInstance(kSchemaParserProgId, &parser);
    if (FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        return E_FAIL;
    }
    std::u16string file(schema);
    if (hr = parser->SetSchema(file.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    ULONG elements = 0;
    parser->GetNumElements(&elements);
    *used = elements;
    for (ULONG k = 0; k < elements && k < step.m_usNumParameter; ++k) {
        std::u16string value(View(step.m_pConfiguration[k].m_bstrValue));
        if (hr = parser->FillSchemaWithIndex(k, value.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    }
    ULONG size = 0;
    com::Variant data;
    hr = parser->GetData(&size, data.Get());
    std::vector<BYTE> record(std::max<size_t>(size, sizeof(S_UILAYOUT)), 0);
    if (FAILED(hr) || !RestoreArray(data.Get(), record.data(), static_cast<LONG>(size))) {
        ReportError(fw::kErrRestoreArray, FAILED(hr) ? hr : E_FAIL);
        return S_OK;
    }
    std::memcpy(layout, record.data(), sizeof(S_UILAYOUT));
    return S_OK;
}

HRESULT CUIManager::HostControl(IBehavior* behavior, const S_UILAYOUT& layout, int32_t index) {
    auto control = ComPtr<IBehavior>(behavior).As<IHostedControl>();
    HRESULT result = control ? S_OK : E_NOINTERFACE;
    SHostRecord record;
    record.layout = layout;
    record.behavior = ComPtr<IBehavior>(behavior);
    record.control = index;
    record.hosted = control;
    OnGui([&] {
        QWidget* main = ui::WindowFromHandle(m_hMainWnd);
        if (!main) {
            result = E_UNEXPECTED;
            return;
        }
        const SRect rect = HostRect(layout, m_layoutArea.Width(), m_layoutArea.Height());
        QWidget* host = MakeHostWindow(main, rect, layout.Style | WS_CHILD);
        record.window = ui::WindowHandle(host);
        record.widget = host;
        if (!control) return;
        QWidget* widget = nullptr;
        result = control->CreateControlWindow(host, &widget);
        if (SUCCEEDED(result) && widget) {
            host->layout()->addWidget(widget);
            widget->setGeometry(host->rect());  // at once, not only when the layout next runs
        }
    });
    if (!record.window) return FAILED(result) ? result : E_UNEXPECTED;  // no window to host it in
    // The host window stays even when its control could not be made.
    std::lock_guard lock(m_hostLock);
    m_hosts.push_back(record);
    return result;
}

HRESULT CUIManager::SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                                  std::u16string_view instanceName) {
    S_UILAYOUT layout{};
    uint32_t used = 0;
    if (FAILED(ReadLayout(step, &layout, &used))) return E_FAIL;
    const int32_t index = m_controlIndex;
    if (HRESULT hr = HostControl(behavior, layout, index); FAILED(hr)) {
        ReportError(fw::kErrClsidNotFound, hr);
        return E_FAIL;
    }
    Handle32 window = 0;
    {
        std::lock_guard lock(m_hostLock);
        window = m_hosts.back().window;
    }

    const ULONG module = ControlModule(behavior);
    ++m_controlIndex;
    OnGui([&] {
        m_commands.MergeMenu(module, layout.Menu, index);
        m_commands.AddToolbar(layout.Toolbar, module, index, m_pToolbar);
    });

    char16_t setHwnd[] = u"SetHWND";
    LONG one = 1, zero = 0;
    behavior->Execute(setHwnd, nullptr, &one, static_cast<BYTE*>(ui::HandleAsPointer(window)), &zero, nullptr, 0, 0);

    std::u16string name(instanceName), type, id(component.Id()), schema(SchemaOf(component));
    behavior->Initialize(AppManager(), name.data(), type.data(), 0, nullptr);
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);
    int length = static_cast<int>(name.size());
    behavior->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(name.data()), nullptr, eSET_NAME);
    TellSubscriptions(behavior, step);
    CreatePublications(behavior, step);

    // The values after the layout's are the control's own configuration.
    if (step.m_usNumParameter <= used) return S_OK;
    S_METHOD own = step;
    own.m_pConfiguration = step.m_pConfiguration + used;
    own.m_usNumParameter = static_cast<uint16_t>(step.m_usNumParameter - used);
    return Configure(behavior, component, own);
}

ULONG CUIManager::ControlModule(IBehavior* behavior) {
    char16_t method[] = u"GetModule";
    LONG four = 4, zero = 0;
    ULONG module = 0;
    behavior->Execute(method, nullptr, &four, reinterpret_cast<BYTE*>(&module), &zero, nullptr, 0, 0);
    return module;
}

HRESULT CUIManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    if (!piCount || !piSize || !pVarArray) return E_POINTER;
    HRESULT hr = CManagerCore::GetTasks(piCount, piSize, pVarArray);
    // Without tasks nothing was written.
    if (FAILED(hr) || pVarArray->vt != (VT_ARRAY | VT_UI1) || *piCount <= 0) return hr;
    return fw::GuardedMethod(fw::kErrGetTasks, [&] { return AddLayoutParameters(*piCount, *piSize, pVarArray); });
}

std::vector<std::pair<std::u16string, std::u16string>> CUIManager::LayoutParameters(IBehavior* behavior) {
    std::vector<std::pair<std::u16string, std::u16string>> parameters;
    size_t index = 0;
    S_UILAYOUT layout{};
    {
        std::lock_guard lock(m_hostLock);
        while (index < m_hosts.size() && m_hosts[index].behavior.Get() != behavior) ++index;
        if (index == m_hosts.size()) return parameters;  // a step bound to a manager: no layout
        layout = m_hosts[index].layout;
    }
    int32_t rect[4] = {};
    int rectSize = sizeof(rect);
    behavior->SendEvent(0, nullptr, &rectSize, reinterpret_cast<BYTE*>(rect), nullptr, eGET_WINDOW_RECT);
    uint32_t style = 0;
    int styleSize = sizeof(style);
    behavior->SendEvent(0, nullptr, &styleSize, reinterpret_cast<BYTE*>(&style), nullptr, eGET_WINDOW_STYLE);
    SRect main;
    int32_t width = 0, height = 0;
    OnGui([&] {
        const QWidget* window = ui::WindowFromHandle(m_hMainWnd);
        main = ScreenRect(window);
        width = window ? window->width() : 0;
        height = window ? window->height() : 0;
    });
    const SRect edges = LayoutEdges({rect[0], rect[1], rect[2], rect[3]}, main.left, main.top, width, height, style,
                                    layout.Absolute != 0);
    StoreEdges(layout, edges);
    {
        std::lock_guard lock(m_hostLock);
        if (index < m_hosts.size() && m_hosts[index].behavior.Get() == behavior) m_hosts[index].layout = layout;
    }

    const std::u16string_view schema = Member(eSCHEMA);
    if (schema.empty()) {
        parameters = {{u"Top", text::Format(u"%d", edges.top)},
                      {u"Left", text::Format(u"%d", edges.left)},
                      {u"Width", text::Format(u"%d", edges.Width())},
                      {u"Height", text::Format(u"%d", edges.Height())},
                      {u"Style", text::Format(u"%d", static_cast<int32_t>(style))}};
        return parameters;
    }
    ComPtr<ISchemaParser> parser;
    if (HRESULT hr = com::CreateInstance(kSchemaParserProgId, &parser); FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        throw com::ComError(E_FAIL);
    }
    std::u16string file(schema);
    if (HRESULT hr = parser->SetSchema(file.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    parser->SetData(sizeof(layout), reinterpret_cast<BYTE*>(&layout));
    ULONG elements = 0;
    parser->GetNumElements(&elements);
    for (ULONG e = 0; e < elements; ++e) {
        LPWSTR name = nullptr, value = nullptr;
        parser->GetNameFromIndex(e, &name);
        parser->GetDataFromIndex(e, &value);
        parameters.emplace_back(View(name), View(value));
        CoTaskMemFree(name);
        CoTaskMemFree(value);
    }
    return parameters;
}

HRESULT CUIManager::AddLayoutParameters(int count, int size, VARIANT* pVarArray) {
    auto records = fw::RestoreRecords<S_TASK>(pVarArray, count, size);
    if (!records) return E_FAIL;
    CTaskThread* thread = FirstThread();
    const CTaskMap::Snapshot tasks = thread && thread->TaskMap() ? thread->TaskMap()->GetSnapshot() : CTaskMap::Snapshot{};
    for (size_t t = 0; t < records->size() && t < tasks.size(); ++t) {
        S_TASK& task = (*records)[t];
        const auto& list = tasks[t].second;
        for (uint16_t i = 0; i < task.m_usNumMethods; ++i) {
            CBehaviorEntry* entry = list->GetEntry(i);
            if (!entry) continue;
            const auto layout = LayoutParameters(entry->GetBehavior());
            if (layout.empty()) continue;
            S_METHOD& step = task.m_pMethods[i];
            const size_t total = layout.size() + step.m_usNumParameter;
            auto* parameters = fw::AllocRecordArray<S_PARAMETER>(total);
            if (!parameters) {
                fw::FreeRecords(std::span<S_TASK>(*records));
                return E_FAIL;
            }
            for (size_t k = 0; k < layout.size(); ++k) {
                parameters[k].m_bstrName = SysAllocStringLen(layout[k].first.data(), static_cast<uint32_t>(layout[k].first.size()));
                parameters[k].m_bstrValue = SysAllocStringLen(layout[k].second.data(), static_cast<uint32_t>(layout[k].second.size()));
            }
            // The control's own configuration follows; its texts move over.
            for (uint16_t k = 0; k < step.m_usNumParameter; ++k) parameters[layout.size() + k] = step.m_pConfiguration[k];
            CoTaskMemFree(step.m_pConfiguration);
            step.m_pConfiguration = parameters;
            step.m_usNumParameter = static_cast<uint16_t>(total);
        }
    }
    if (!fw::BuildRecords(std::span<const S_TASK>(*records), pVarArray)) {
        fw::FreeRecords(std::span<S_TASK>(*records));
        ReportError(fw::kErrBuildArray, E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace velmora::screens
