#include "pages/station/control/tab_view_ctrl.h"

#include <cstring>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/measurement_keeper.h"
#include "framework/include/ui_manager.h"
#include "pages/station/control/station_watchdog.h"
#include "link/dialogues/compass_port.h"
#include "pages/station/records/station_commands.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "platform/text/language.h"
#include "platform/ui/application.h"

namespace velmora::pages::station {
namespace fw = velmora::framework;

namespace {

// The runtime manager's name of the section-by-section discharge behaviour.
constexpr std::u16string_view kSectionDischargeBehavior = u"SectionDischarge Component";

CStationWatchdog* StationWatchdogOf(CWatchdogBase& watchdog) { return dynamic_cast<CStationWatchdog*>(&watchdog); }

}  // namespace

SControlEdition StationEdition(std::span<const STabPageSpec> pages) {
    SControlEdition edition;
    edition.edition = 1;
    edition.resources = &StationResources;
    edition.resourceName = u"StationPages";
    edition.loadImages = &LoadStationImages;
    edition.ids = StationIds();
    edition.pages = pages;
    edition.tabStatus = StationTabStatus();
    edition.makeWatchdog = [](IWatchdogSink& sink) { return std::make_unique<CStationWatchdog>(sink); };
    // The Compass choice reaches the section-by-section discharge behaviour, live and in a replay.
    edition.dischargeBehavior = kSectionDischargeBehavior;
    return edition;
}

SControlServices StationServices() {
    SControlServices services;
    services.languageFolder = text::ProgramFolder();
    services.primaryLanguage = text::PrimaryLanguageOf(text::UserLocale());
    // Whether a compass is fitted: the instrument asked on its port (link/dialogues), so
    // that programming sends the sensor source and records Earth or Ship.
    services.hasCompass = &link::CompassFitted;
    return services;
}

CTabViewCtrl::CTabViewCtrl(SControlEdition edition, SControlServices services)
    : CTabCtrlCore(std::move(edition), std::move(services)) {
    RegisterStationCommands();
}

HRESULT CTabViewCtrl::Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                              PageValue data2, const void* sender) {
    if (m_stationCommandNames.contains(name))
        return m_stationCommands.Dispatch({name, size1, data1, size2, data2, sender});
    return CTabCtrlCore::Execute(name, size1, data1, size2, data2, sender);
}

CTabViewCtrl::~CTabViewCtrl() {
    // The replay's follower belongs to the GUI thread and calls this control: it goes with it. (The
    // manager's UnInitialize lets it go before, on the GUI thread, while the control still lives.)
    if (!m_pReplay) return;
    if (ui::IsGuiThread()) m_pReplay.reset();
    else ui::RunOnGui([replay = std::shared_ptr<CStationReplayEnd>(std::move(m_pReplay))] {});
}

void* CTabViewCtrl::QueryOther(REFIID riid) {
    // The empty custom interface answers with the control's own identity.
    if (riid == ITabViewCtrl::kIID) return static_cast<IBehavior*>(this);
    return nullptr;
}

HRESULT CTabViewCtrl::UnInitialize() {
    const HRESULT result = CTabCtrlCore::UnInitialize();
    ui::RunOnGui([self = com::ComPtr<CTabViewCtrl>(this)] { self->m_pReplay.reset(); });
    return result;
}

void CTabViewCtrl::AddNote(std::u16string_view text) {
    const std::u16string note(text);
    ExecuteOnPage(kMeasurementTab, kAddNote, static_cast<uint32_t>(note.size() * sizeof(char16_t)),
                  PageData(note.c_str()), 0, 0);
}

int32_t CTabViewCtrl::NoteMeasurementNumber() {
    IUnknown* found = nullptr;
    ExecuteOnPage(kMeasurementTab, kGetMeasurementKeeper, 0, PageData(&found), 0, 0);
    com::ComPtr<IMeasurementKeeper> keeper;
    if (found) {
        found->QueryInterface(IID_IMeasurementKeeper, keeper.PutVoid());
        found->Release();
    }
    int32_t number = 0;
    if (keeper && keeper->GetNumber(&number) == S_OK) return number;
    return CTabCtrlCore::NoteMeasurementNumber();
}

void CTabViewCtrl::OnReplay(std::function<void(CStationReplayEnd&)> work) {
    ui::RunOnGui([self = com::ComPtr<CTabViewCtrl>(this), work = std::move(work)] {
        if (!self->m_pReplay) {
            CTabViewCtrl* control = self.Get();
            self->m_pReplay = std::make_unique<CStationReplayEnd>([control](uint32_t size1) {
                control->ExecuteOnPage(kPlaybackTab, kInitPlaybackControls, size1, 0, 0, 0);
            });
        }
        work(*self->m_pReplay);
    });
}

HRESULT CTabViewCtrl::SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                                ULONG ulFlags) {
    switch (ulFlags) {
        case BROADCAST_ABORT_MEASUREMENT:
            return fw::GuardedMethod(fw::kErrSendEvent, [&]() -> HRESULT {
                ExecuteOnPage(kMeasurementTab, kAbortMeasurement, 0, 0, 0, 0);
                return S_OK;
            });
        case BROADCAST_FIND_MEASUREMENT_KEEPER:
            // The Measurement page keeps the measurement: it hands the program its keeper.
            if (pData && !*reinterpret_cast<IUnknown**>(pData))
                ExecuteOnPage(kMeasurementTab, kGetMeasurementKeeper, 0, PageData(reinterpret_cast<IUnknown**>(pData)),
                              0, 0);
            return S_OK;
        case BROADCAST_SECTION_EDGE:
            OnReplay([](CStationReplayEnd& replay) { replay.OnSectionEdge(); });
            return S_OK;
        case BROADCAST_SECTION_STATION:
            OnReplay([](CStationReplayEnd& replay) { replay.OnSectionStation(); });
            return S_OK;
        case BROADCAST_SECTION_UPDATED:
            return S_OK;
        case eEND_OF_DATA:
            // The end of the file a replay plays; outside a replay the data end only when the
            // instrument's line is gone (a serial port that hung up): the Measurement page says so
            // at once, its lamp red, as its watchdog would only after many silent intervals.
            if (TabCode() == static_cast<uint32_t>(TabStatus::kPlayback)) {
                OnReplay([](CStationReplayEnd& replay) { replay.OnEndOfData(); });
            } else {
                for (const WatchdogStatus status : {WatchdogStatus::kCommError, WatchdogStatus::kAlarm})
                    SendCodeToPage(kMeasurementTab, kShowStatus, status);
            }
            return S_OK;
        default:
            return CTabCtrlCore::SendEvent(iIntCount, ppiCaller, iIntData, pData, pDataMsg, ulFlags);
    }
}

HRESULT CTabViewCtrl::GetLastMessage(uint32_t* timeStamp) {
    if (!timeStamp) return E_POINTER;
    *timeStamp = 0;
    const std::u16string results = SubscriptionName(0);
    if (!Store() || results.empty()) return E_FAIL;
    const auto newest = Store()->CopyLastMessage(results.c_str());
    if (!newest) return E_FAIL;
    *timeStamp = newest->m_ulTime;
    return S_OK;
}

void CTabViewCtrl::RegisterStationCommands() {
    // A command hands its call on whole (to a behaviour).
    auto on = [this](const auto& command, PageCommandTable::Handler handler) {
        m_stationCommandNames.insert(std::u16string(command.name));
        m_stationCommands.OnCaller(command, std::move(handler));
    };
    // A command of this control's own, registered typed.
    auto own = [this](const auto& command) -> const auto& {
        m_stationCommandNames.insert(std::u16string(command.name));
        return command;
    };
    // A command handed on whole to the Summary page, which keeps this control's history.
    auto forward = [this, own](const auto& command) {
        OnForward(m_stationCommands, own(command),
                  [this, command](const auto& call) { return ForwardToPage(kSummaryTab, command, call); });
    };
    // A playback's tab status brings the stations it expects.
    OnCode(
        m_stationCommands, own(kSetTabStatus),
        [this](TabStatus status, uint32_t expected) {
            OnReplay([expected](CStationReplayEnd& replay) { replay.OnTabStatus(expected); });
            SetTabStatus(static_cast<uint32_t>(status));
        },
        PageThread::kCaller);
    OnSignal(
        m_stationCommands, own(kClearMemory),
        [this] {
            if (Store()) Store()->Clear();
            if (auto* watchdog = StationWatchdogOf(Watchdog())) watchdog->ForgetSeenMessages();
        },
        PageThread::kCaller);
    forward(kUpdateHistory);
    forward(kClearHistory);
    forward(kUpdateHistoryWithNewWidthAndDischarge);
    on(kReCalcDischgWithNewWidth, [this](const PageCall& c) {
        auto* width = PagePointer<BYTE>(c.data1);
        auto* result = PagePointer<BYTE>(c.data2);
        if (!width || !result) return E_INVALIDARG;
        // Without one section discharge behaviour the new discharge is 0.
        const double none = 0.0;
        std::memcpy(result, &none, sizeof none);
        LONG resultSize = sizeof(double);
        ExecuteOnRuntimeBehavior(kSectionDischargeBehavior, u"ReCalcDischgWithNewWidth", sizeof(double), width,
                                 &resultSize, result);
        return S_OK;
    });
    OnSignal(
        m_stationCommands, own(kLoadLastXML),
        [this] {
            ui::RunOnGui([self = com::ComPtr<CTabViewCtrl>(this)] {
                const auto* playback = self->PageRoleOf<IPlaybackPageRole>(kPlaybackTab);
                const std::u16string path = playback ? playback->ConfigPath() : std::u16string();
                // The replayed measurement's configuration is the one in use now; the next start
                // loads the site's again, as it would have before the replay.
                if (auto* setup = self->PageRoleOf<ISetupPageRole>(kSetupTab); setup && !path.empty())
                    setup->LoadReplayedXML(path);
            });
        },
        PageThread::kCaller);
    // From its starting edge to its end a measurement keeps the Setup and Playback tabs locked,
    // whatever the other pages' codes: a site configuration loaded or a file replayed would take
    // the measurement's configuration document (and its site) from under it.
    OnValue<uint32_t>(
        m_stationCommands, own(kMeasurementUnderWay),
        [this](uint32_t underWay) {
            HoldTabs(underWay != 0 ? static_cast<uint8_t>((1u << kSetupTab) | (1u << kPlaybackTab)) : 0);
        },
        PageThread::kCaller, ValueIn::kSize1);
    // Not a command of this control: the moving-boat end distance.
    m_stationCommands.Ignore(own(kSetEndDistance));
}

}  // namespace velmora::pages::station
