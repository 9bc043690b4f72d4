// The control's window and the pages in it: the window over the tab view, the pages reached from
// any thread (IPageCommand, a page of a tab, the page on show) and the tabs' status.
#include <QVBoxLayout>

#include <cstring>

#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/tab_control/control_view_link.h"
#include "pages/toolkit/tab_control/storage_watch.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

// The control's window: the tab view over its whole area, and the storage watch.
class CTabCtrlCore::CControlWindow : public QWidget {
public:
    CControlWindow(QWidget* host, std::shared_ptr<SViewLink> link) : QWidget(host), link_(std::move(link)) {
        auto* layout = new QVBoxLayout(this);  // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new CTabView(this);  // owned by the window
        layout->addWidget(view_);
        std::lock_guard lock(link_->lock);
        link_->view = view_;
    }
    ~CControlWindow() override {
        // Before the tab view and its pages go: no thread reaches them from now on.
        std::lock_guard lock(link_->lock);
        link_->view = nullptr;
    }
    CTabView* View() const { return view_; }

private:
    std::shared_ptr<SViewLink> link_;
    CTabView* view_;
};

// --- IHostedControl ----------------------------------------------------------------------------------

HRESULT CTabCtrlCore::CreateControlWindow(QWidget* host, QWidget** ppWidget) {
    if (!host || !ppWidget) return E_POINTER;
    auto* window = new CControlWindow(host, m_view);  // owned by the host
    m_hControlWindow = ui::WindowHandle(window);
    // Storage cards mounted in or removed from the device root are announced again. The watch
    // goes with the window, which goes before the control.
    WatchStorage(window, [this] { AnnounceStorageCard(); });
    *ppWidget = window;
    return S_OK;
}

HRESULT CTabCtrlCore::OnWindowMessage(uint32_t, uint32_t, int32_t, int32_t* plResult) {
    if (plResult) *plResult = 0;
    return S_OK;
}

CTabView* CTabCtrlCore::TabView() const {
    CTabView* view = nullptr;
    m_view->With([&view](CTabView& v) { view = &v; });
    return view;
}

QWidget* CTabCtrlCore::PageWindow(int tab) const {
    QWidget* window = nullptr;
    m_view->With([&](CTabView& view) { window = view.PageWindow(tab); });
    return window;
}

// --- IPageCommand ------------------------------------------------------------------------------------

HRESULT CTabCtrlCore::Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) {
    // A name no page hears as a notice is misspelt: told once, sent to nobody.
    if (!IsPageNotice(name)) return m_unknownBroadcasts.Report(name);
    m_view->With([&](CTabView& view) {
        view.ForEachPage(
            [&](IPageCommand& page) { detail::PageCommandByName::Execute(page, name, size, data, 0, 0, sender); },
            sender);
    });
    return S_OK;
}

HRESULT CTabCtrlCore::Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                              PageValue data2, const void* sender) {
    return m_commands.Dispatch({name, size1, data1, size2, data2, sender});
}

HRESULT CTabCtrlCore::GetSetupXMLDoc(IUnknown** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!m_pAppManager) return E_FAIL;
    m_pAppManager->GetSetupXMLDoc(document);
    return S_OK;
}

HRESULT CTabCtrlCore::GetMessageCount(uint32_t* count) {
    const std::u16string name = SubscriptionName(0);
    if (!count || name.empty() || !m_pMemoryManager) return E_FAIL;
    *count = m_pMemoryManager->GetSize(name.c_str());
    return S_OK;
}

HRESULT CTabCtrlCore::GetLastMessage(uint32_t* timeStamp) {
    if (timeStamp) *timeStamp = 0;
    return E_FAIL;
}

HRESULT CTabCtrlCore::GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) {
    if (size) *size = 0;
    if (data) *data = nullptr;
    if (array > 1 || !size || !data || !m_pMemoryManager) return E_FAIL;
    const std::u16string name = SubscriptionName(static_cast<int>(array));
    if (name.empty()) return E_FAIL;
    const auto message = m_pMemoryManager->CopyMessage(name.c_str(), index);
    if (!message) return E_FAIL;
    *data = static_cast<BYTE*>(CoTaskMemAlloc(message->m_ulSize ? message->m_ulSize : 1));
    if (!*data) return E_OUTOFMEMORY;
    if (message->m_ulSize) std::memcpy(*data, message->m_pData, message->m_ulSize);
    *size = message->m_ulSize;
    return S_OK;
}

HRESULT CTabCtrlCore::ExecuteOnPage(int tab, std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                                    PageValue data2) {
    HRESULT result = S_OK;
    m_view->With([&](CTabView& view) {
        if (IPageCommand* page = view.GetPageInterface(tab))
            result = detail::PageCommandByName::Execute(*page, name, size1, data1, size2, data2, PageCommand());
    });
    return result;
}

HRESULT CTabCtrlCore::ExecuteOnCurrentPage(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                                           PageValue data2) {
    HRESULT result = S_OK;
    m_view->With([&](CTabView& view) {
        result = view.CallCurrent([&](IPageCommand& page) {
            return detail::PageCommandByName::Execute(page, name, size1, data1, size2, data2, PageCommand());
        });
    });
    return result;
}

void CTabCtrlCore::SetTabStatus(uint32_t code) {
    m_tabCode = code;
    const STabStatus status = TabStatusFor(code, m_edition.tabStatus);
    auto link = m_view;
    const uint8_t held = m_heldTabs;
    ui::RunOnGui([link, status, held] {
        link->With([&](CTabView& view) {
            for (int tab = 0; tab < kTabCount; ++tab) {
                if ((status.disabled | held) & (1u << tab))
                    view.EnableTab(tab, false);
                else if (status.enabled & (1u << tab))
                    view.EnableTab(tab, true);
            }
        });
    });
    if (status.playbackControls != kNoPlaybackControls)
        ExecuteOnPage(kExpertTab, kEnablePlaybackCtrls, 4, static_cast<PageValue>(status.playbackControls), 0, 0);
}

void CTabCtrlCore::HoldTabs(uint8_t tabs) {
    const uint8_t freed = static_cast<uint8_t>(m_heldTabs.exchange(tabs) & ~tabs);
    // The tabs no longer held take what the last code gives them.
    const STabStatus status = TabStatusFor(m_tabCode, m_edition.tabStatus);
    auto link = m_view;
    ui::RunOnGui([link, status, tabs, freed] {
        link->With([&](CTabView& view) {
            for (int tab = 0; tab < kTabCount; ++tab) {
                if (tabs & (1u << tab))
                    view.EnableTab(tab, false);
                else if ((freed & (1u << tab)) && !(status.disabled & (1u << tab)))
                    view.EnableTab(tab, true);
            }
        });
    });
}

void CTabCtrlCore::SetPageStatus(WatchdogStatus code) { SendCodeToCurrentPage(kShowStatus, code); }

}  // namespace velmora::pages
