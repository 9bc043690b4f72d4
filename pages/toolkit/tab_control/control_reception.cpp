// The ensembles and the watchdog: each new result to the watchdog and the page on show, the
// reception worker, and what the watchdog and the instrument exchange ask of the control (sounds,
// the lost-ensemble question, notes, the configuration document).
#include <algorithm>

#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/measurement/measurement_keys.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/sync/clocked_wait.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

// The texts of the lost-ensemble question and its notes.
constexpr uint32_t kIdsCommunicationError = 6564;
constexpr uint32_t kIdsLostAborted = 6695;
constexpr uint32_t kIdsLostQuestion = 6696;
constexpr uint32_t kIdsLostContinued = 6697;

}  // namespace

// --- ensembles and the watchdog ----------------------------------------------------------------------

void CTabCtrlCore::ProcessEnsemble() {
    const std::u16string results = SubscriptionName(0), raw = SubscriptionName(1);
    if (!m_pMemoryManager || results.empty() || !m_pWatchdog) return;
    // Messages added so far: unlike the number held, it keeps growing once the array is full, so
    // a long transect keeps its page and its watchdog going.
    const ULONG newest = m_pMemoryManager->GetLastMsgIdentifier(results.c_str());
    uint32_t seen = 0;
    if (!m_pWatchdog->NewMessages(newest, &seen)) return;
    // One update may stand for several results (the user-interface manager runs one update at a
    // time): each result the array still holds goes to the watchdog and the page on show in turn,
    // so the edges count ensembles, not updates, and the page's values take every result.
    store::MessagePtr ensemble;
    if (!raw.empty() && raw != results) ensemble = m_pMemoryManager->CopyLastMessage(raw.c_str());
    // The new results the array still holds, copied in one go (a replay brings them by the dozen).
    const std::vector<store::MessagePtr> copies = m_pMemoryManager->CopyMessagesById(results.c_str(), seen + 1, newest);
    for (size_t i = 0; i < copies.size(); ++i) {
        const store::MessagePtr& result = copies[i];
        if (!result) continue;
        g_EnsembleEvent.Set();  // wakes nobody: the worker looks at it when its time limit passes
        m_pWatchdog->OnResult(result->m_pData, result->m_ulSize);
        ExecuteOnCurrentPage(kUpdatePage, kUpdatePageSize, PageData(result.get()), kUpdatePageSize,
                             PageData(ensemble.get()));
        if (i + 1 < copies.size()) RunWatchdogStep();
    }
    RunWatchdogStep();
}

void CTabCtrlCore::RunWatchdogStep() {
    if (m_pWatchdog) m_pWatchdog->CheckReception();
    g_EnsembleEvent.Reset();
    bool waited = false;
    {
        std::lock_guard lock(m_receptionLock);
        ++m_reception.steps;
        m_reception.lastStep = m_services.clock->TickCount();
        waited = m_reception.workerWaits;
    }
    if (waited) m_watchdogStepDone.Set();
}

void CTabCtrlCore::WorkerThread() {
    clock::Clock& clock = *m_services.clock;
    // The line is timed from the end of the last watchdog step: a result's step times it again.
    // A result only notes its step and wakes nobody: the worker sleeps for the time limit and, when
    // it wakes, looks whether steps ran meanwhile and sleeps on for what is left from the last.
    bool timing = false;  // the line is being timed from `from`, steps up to `seen` counted
    uint32_t from = 0;
    uint64_t seen = 0;
    while (!m_bStop) {
        if (!timing) {
            g_PingEvent.Wait(sync::kInfinite);
            if (m_bStop) break;
            std::lock_guard lock(m_receptionLock);
            from = clock.TickCount();
            seen = m_reception.steps;
            timing = true;
        }
        const uint32_t elapsed = clock::Elapsed(from, clock.TickCount());
        if (elapsed < kReceptionTimeoutMs) {
            sync::WaitFor(m_workerWake, kReceptionTimeoutMs - elapsed, clock);
            continue;  // what is left is measured again (after a stop the loop ends)
        }
        std::unique_lock lock(m_receptionLock);
        m_reception.workerWaits = true;
        bool underway = g_EnsembleEvent.IsSet();
        if (underway) {
            // A result is being processed: its step follows, and the line is timed from its end.
            lock.unlock();
            sync::WaitFor(m_watchdogStepDone, kReceptionTimeoutMs, clock);
            lock.lock();
            underway = g_EnsembleEvent.IsSet();
        }
        m_reception.workerWaits = false;
        if (!underway && m_reception.steps == seen) {
            // Nothing for the time limit: the step that counts the silence.
            lock.unlock();
            if (m_bStop) break;
            RunWatchdogStep();
            lock.lock();
        }
        // Timed again from the last step's end, while reception is watched.
        from = m_reception.lastStep;
        seen = m_reception.steps;
        timing = underway || g_PingEvent.IsSet();
    }
}

void CTabCtrlCore::PlaySound(std::u16string_view name) { ui::PlaySound(name); }

void CTabCtrlCore::Beep() { ui::MessageBeep(ui::MB_ICONHAND); }

bool CTabCtrlCore::AskAbortTransect(int32_t lost) {
    const int32_t transect = SetupDocument().Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
    const int answer = ui::MessageBox(ControlWindow(), text::Format(m_pResources->String(kIdsLostQuestion), lost),
                                      m_pResources->String(kIdsCommunicationError), ui::MB_YESNO | ui::MB_ICONQUESTION);
    const bool abort = answer == ui::IDYES;
    AddNote(text::Format(m_pResources->String(abort ? kIdsLostAborted : kIdsLostContinued), transect, lost));
    return abort;
}

// --- IExchangeHost -----------------------------------------------------------------------------------

ConfigXml CTabCtrlCore::SetupDocument() {
    IUnknown* document = nullptr;
    if (m_pAppManager) m_pAppManager->GetSetupXMLDoc(&document);
    return ConfigXml::FromObject(document);
}

Handle32 CTabCtrlCore::OwnerWindow() { return ControlWindow(); }

void CTabCtrlCore::AddNote(std::u16string_view text) {
    const ConfigXml document = SetupDocument();
    AddMeasurementNote(document.Document(), text, m_services.clock->LocalTime());
}

void CTabCtrlCore::PingStarted() { g_PingEvent.Set(); }

}  // namespace velmora::pages