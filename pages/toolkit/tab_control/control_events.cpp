// The events the control takes (IBehavior's SendEvent): the start-up, the version, a reconnected
// port, the PS0 capture, the end of a replay, a failed write, its arrays' names and its window.
#include <cstring>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/ui_manager.h"
#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/tab_control/control_view_link.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

namespace {

namespace fw = velmora::framework;

constexpr uint32_t kChildWindowStyle = 0x40000000;  // WS_CHILD

// A text argument of at most `count` characters (up to its terminator).
std::u16string TextOf(const BYTE* data, int count) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    if (!text || count <= 0) return {};
    size_t n = 0;
    while (n < static_cast<size_t>(count) && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

}  // namespace

HRESULT CTabCtrlCore::SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&]() -> HRESULT {
        switch (ulFlags) {
            case BROADCAST_STARTUP: {
                com::ComPtr<CTabCtrlCore> keep(this);
                ui::RunOnGui([keep] { keep->StartUp(); });
                break;
            }
            case BROADCAST_VERSION: {
                if (iIntData) {
                    std::lock_guard lock(m_lock);
                    m_productVersion = TextOf(pData, *iIntData / static_cast<int>(sizeof(char16_t)));
                }
                const std::u16string version = ProductVersion();
                Broadcast(kSetProductVersion, iIntData ? static_cast<uint32_t>(*iIntData) : 0,
                          PageData(version.c_str()), PageCommand());
                break;
            }
            case BROADCAST_PORT_RECONNECTED: Broadcast(kPortReconnected, 0, 0, PageCommand()); break;
            case BROADCAST_CAPTURE_PS0:
                // The capture wakes the instrument with a break: never while it pings for a transect
                // or a test ping, whose ensembles would stop. (The watchdog's event is no guide: it
                // stays set after a transect and is set for a replay.)
                if (m_exchange.Line().Pinging()) {
                    ui::MessageBox(0, m_pResources->String(kIdsPS0WhileMeasuring), m_pResources->String(kIdsError),
                                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
                    break;
                }
                // One capture at a time; the GUI is served while it talks to the instrument.
                if (!m_bCapturing.exchange(true)) {
                    ui::RunBlockingWork([this] { m_exchange.CapturePS0(); });
                    m_bCapturing = false;
                }
                break;
            case eEND_OF_DATA:
                // The end comes through the chains after the replay's last results: the Playback
                // page reads them now.
                ui::RunOnGui([self = com::ComPtr<CTabCtrlCore>(this)] {
                    self->ExecuteOnPage(kPlaybackTab, kInitPlaybackControls, 0, 0, 0, 0);
                });
                break;
            case eWRITE_FAILED: {
                // A raw data file stopped taking ensembles: the page recording into it tells the
                // operator (the pages copy the path; the error travels as the second value).
                const std::u16string path =
                    pData ? std::u16string(text::View(reinterpret_cast<const char16_t*>(pData))) : std::u16string();
                const PageValue error = iIntData ? static_cast<PageValue>(*iIntData) : 0;
                m_view->With([&](CTabView& view) {
                    view.ForEachPage(
                        [&](IPageCommand& page) {
                            page.Execute(kRawFileWriteFailed, 0, PageData(path.c_str()), 0, error, PageCommand());
                        },
                        PageCommand());
                });
                break;
            }
            case eSET_SUBSCRIPTION:
            case eSET_PUBLICATION: {
                const std::u16string name = iIntData ? TextOf(pData, *iIntData) : std::u16string();
                std::lock_guard lock(m_lock);
                if (ulFlags == eSET_PUBLICATION)
                    m_publication = name;
                else if (iIntCount == 0 || iIntCount == 1)
                    m_subscription[iIntCount] = name;
                break;
            }
            case eGET_WINDOW_RECT: {
                if (!iIntData || !pData) break;
                int32_t rect[4] = {};
                const Handle32 host = m_hHostWindow;
                ui::Invoke([&] {
                    if (QWidget* window = ui::WindowFromHandle(host)) {
                        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
                        rect[0] = origin.x();
                        rect[1] = origin.y();
                        rect[2] = origin.x() + window->width();
                        rect[3] = origin.y() + window->height();
                    }
                });
                *iIntData = sizeof rect;
                std::memcpy(pData, rect, sizeof rect);
                break;
            }
            case eGET_WINDOW_STYLE:
                if (!iIntData || !pData) break;
                *iIntData = sizeof kChildWindowStyle;
                std::memcpy(pData, &kChildWindowStyle, sizeof kChildWindowStyle);
                break;
            default: break;
        }
        return S_OK;
    });
}

}  // namespace velmora::pages
