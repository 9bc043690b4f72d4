// The ensembles and the watchdog: each new result to the watchdog and the page on show, the
// reception worker, and what the watchdog and the instrument exchange ask of the control (sounds,
// the lost-ensemble question, notes, the configuration document).
#include <algorithm>
#include <cstring>
#include <span>

#include "discharge/behaviours/discharge_result.h"
#include "link/codec/codec_types.h"
#include "framework/include/errors.h"
#include "platform/com/runtime.h"

#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/measurement/measurement_keys.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/sync/clocked_wait.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

// The texts of the lost-ensemble question and its notes: lost on the line, or lost inside the
// program (the ensembles came, and no result of them).
constexpr uint32_t kIdsCommunicationError = 6564;
constexpr uint32_t kIdsLostAborted = 6695;
constexpr uint32_t kIdsLostQuestion = 6696;
constexpr uint32_t kIdsLostContinued = 6697;
constexpr uint32_t kIdsNoResultCaption = 6698;
constexpr uint32_t kIdsLostInsideQuestion = 6699;
constexpr uint32_t kIdsLostInsideAborted = 6700;
constexpr uint32_t kIdsLostInsideContinued = 6701;
// The texts of ensembles lost inside the program while memory was refused.
constexpr uint32_t kIdsLostInsideCaption = 6703;
constexpr uint32_t kIdsLostInsideMessage = 6704;
constexpr uint32_t kIdsLostInsideNote = 6710;

// "1204, 1288 to 1290 and 3 more after 1502" for runs of lost ensembles.
std::u16string NamedEnsembles(std::span<const SLostRun> runs) {
    std::vector<std::u16string> parts;
    for (const SLostRun& run : runs) {
        if (run.first == 0) parts.push_back(text::Format(u"%u more", run.count));
        else if (run.first == run.last) parts.push_back(text::Format(u"%u", run.first));
        else parts.push_back(text::Format(u"%u to %u", run.first, run.last));
    }
    std::u16string named;
    for (size_t i = 0; i < parts.size(); ++i)
        named += (i == 0 ? u"" : i + 1 == parts.size() ? u" and " : u", ") + parts[i];
    return named;
}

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
    if (!copies.empty()) NoteRawEnsembles();
    for (size_t i = 0; i < copies.size(); ++i) {
        const store::MessagePtr& result = copies[i];
        if (!result) continue;
        g_EnsembleEvent.Set();  // wakes nobody: the worker looks at it when its time limit passes
        NoteLostEnsembles(*result);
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

void CTabCtrlCore::NoteLostEnsembles(const CMessage& message) {
    if (!message.m_pData || message.m_ulSize < sizeof(S_DISCHARGE_RESULT)) return;
    S_DISCHARGE_RESULT result;
    std::memcpy(&result, message.m_pData, sizeof result);
    const uint32_t number = result.m_ulEnsembleNumber, lost = result.m_ulLostEnsembles;
    const uint64_t refusals = com::MemoryRefusals();
    SLossWatch& watch = m_lossWatch;
    if (!watch.seen || lost < watch.lost || number <= watch.number) {
        // The first result, or one of a new measurement (or numbers that went back): the counts
        // start again from it.
        watch = {true, number, lost, refusals};
        return;
    }
    const uint32_t grown = lost - watch.lost, previous = watch.number;
    watch.number = number;
    watch.lost = lost;
    if (grown == 0) return;
    // Memory refused since the loss before: these went inside the program, not on the line.
    const bool inside = refusals != watch.refusals;
    watch.refusals = refusals;
    if (!inside) return;
    SLostRun run;
    run.count = grown;
    if (number - previous - 1 == grown) {
        // The gap between the two results is the loss: its numbers.
        run.first = previous + 1;
        run.last = number - 1;
    }
    {
        std::lock_guard lock(m_lossLock);
        if (m_lostInside.size() < m_lostInside.capacity()) {
            m_lostInside.push_back(run);
        } else {
            m_lostInside.back().first = 0;
            m_lostInside.back().count += grown;
        }
        if (m_bTellingLoss) return;
        m_bTellingLoss = true;
    }
    try {
        com::ComPtr<CTabCtrlCore> keep(this);
        if (ui::Post([keep] { keep->TellLostInside(); })) return;
    } catch (...) {
        // Memory refused here too: the next result tries again.
    }
    std::lock_guard lock(m_lossLock);
    m_bTellingLoss = false;
}

void CTabCtrlCore::TellLostInside() {
    for (;;) {
        std::vector<SLostRun> runs;
        runs.reserve(kLostRuns);
        {
            std::lock_guard lock(m_lossLock);
            runs.swap(m_lostInside);
            if (runs.empty()) {
                m_lostInside.swap(runs);  // its room stays for the next
                m_bTellingLoss = false;
                return;
            }
        }
        uint32_t count = 0;
        for (const SLostRun& run : runs) count += run.count;
        const std::u16string named = NamedEnsembles(runs);
        ReportError(framework::ErrorReport(0, E_OUTOFMEMORY,
                                           text::Format(u"ensembles lost inside the program, where memory was "
                                                        u"refused: %s (%u in all); the measurement's figures leave "
                                                        u"them out",
                                                        named, count))
                        .Type(framework::kTypeMemory));
        AddNote(text::Format(m_pResources->String(kIdsLostInsideNote), NoteMeasurementNumber(), named, count));
        ui::MessageBox(ControlWindow(), text::Format(m_pResources->String(kIdsLostInsideMessage), named, count),
                       m_pResources->String(kIdsLostInsideCaption), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
}

void CTabCtrlCore::NoteRawEnsembles() {
    const std::u16string raw = SubscriptionName(1);
    if (m_pMemoryManager && !raw.empty()) m_ulRawAtLastResult = m_pMemoryManager->GetLastMsgIdentifier(raw.c_str());
}

bool CTabCtrlCore::EnsemblesCameWithoutResult() {
    const std::u16string raw = SubscriptionName(1);
    if (!m_pMemoryManager || raw.empty() || raw == SubscriptionName(0)) return false;
    const ULONG now = m_pMemoryManager->GetLastMsgIdentifier(raw.c_str()), then = m_ulRawAtLastResult;
    if (now == then) return false;
    // A count that went back: the array was emptied or made again since (a new measurement). What
    // came is looked at: the codec's records of frames that failed their checksum (a noisy line)
    // give no result either, and are no ensemble.
    for (const store::MessagePtr& message : m_pMemoryManager->CopyMessagesById(raw.c_str(), now > then ? then + 1 : 1, now))
        if (message && message->m_ulSize > 0 && message->m_pData[0] != ENSEMBLE_STATUS_ID) return true;
    return false;
}

bool CTabCtrlCore::AskAbortTransect(int32_t lost) {
    const int32_t transect = SetupDocument().Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
    // Ensembles that came from the instrument and gave no result were not lost on the line: the
    // question does not blame communication for what went wrong inside the program (a step of the
    // configuration misspelt, memory refused), which the error log tells.
    const bool inside = EnsemblesCameWithoutResult();
    const int answer =
        ui::MessageBox(ControlWindow(),
                       text::Format(m_pResources->String(inside ? kIdsLostInsideQuestion : kIdsLostQuestion), lost),
                       m_pResources->String(inside ? kIdsNoResultCaption : kIdsCommunicationError),
                       ui::MB_YESNO | ui::MB_ICONQUESTION);
    const bool abort = answer == ui::IDYES;
    const uint32_t note = inside ? (abort ? kIdsLostInsideAborted : kIdsLostInsideContinued)
                                 : (abort ? kIdsLostAborted : kIdsLostContinued);
    AddNote(text::Format(m_pResources->String(note), transect, lost));
    return abort;
}

// --- IExchangeHost -----------------------------------------------------------------------------------

int32_t CTabCtrlCore::NoteMeasurementNumber() {
    return SetupDocument().Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
}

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

void CTabCtrlCore::PingStarted() {
    NoteRawEnsembles();
    g_PingEvent.Set();
}

}  // namespace velmora::pages