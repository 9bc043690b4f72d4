// Opening the calibration session for a run, the polling thread, and stopping the run.
#include "pages/toolkit/compass_page/compass_run.h"

#include <vector>

#include "pages/toolkit/compass_page/compass_page_ids.h"
#include "platform/sync/blocking.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace compass_ids;

constexpr uint32_t kErrorBox = ui::MB_OK | ui::MB_ICONEXCLAMATION;

}  // namespace

CCompassRun::~CCompassRun() {
    m_bRunning = false;
    ReapPolling();
}

bool CCompassRun::StartCalibration() {
    try {
        using Opened = link::CCompassSession::Opened;
        uint32_t failure = 0;
        switch (m_Session.Open(m_CalData, m_SavedSelection)) {
            case Opened::kOpen: return true;
            case Opened::kNotConnected: failure = IDS_NOT_CONNECTED; break;
            case Opened::kNoCompass: failure = IDS_NO_COMPASS; break;
            case Opened::kNoCalibration: failure = IDS_CAL_NOT_READ; break;
            case Opened::kSelectionNotSent: failure = IDS_SELECTION_NOT_SENT; break;
        }
        Say(failure, IDS_ERROR, kErrorBox);
        return false;
    } catch (const std::exception&) {
        SayText(u"Exception thrown in OnBnClickedStartCalibration()!!!", IDS_ERROR, kErrorBox);
        return false;
    }
}

void CCompassRun::BeginPolling() {
    ReapPolling();
    m_Grid.Clear();
    RepaintGrid();
    m_Engine.command = compass::CAL_CMD_READING;
    if (m_ulCalState != COMPASS_STORED) m_ulCalState = COMPASS_POLLING;
    m_bEndCycleRequested = false;
    // Set before the thread starts: a stop that comes at once is not undone by the thread.
    m_bRunning = true;
    std::lock_guard lock(m_threadLock);
    m_pThread = std::make_unique<sync::Thread>([this] { StartPolling(); }, sync::Thread::Start::kRunning,
                                               "compass poll");
}

void CCompassRun::StopCalibration() {
    m_bRunning = false;
}

void CCompassRun::StopPolling() {
    m_bRunning = false;
    ReapPolling();
    try {
        // Nothing more goes out when the thread closed the session as it ended the run itself.
        m_Session.Close(m_SavedSelection);
    } catch (const std::exception&) {
        SayText(u"Exception thrown in OnBnClickedStartCalibration()!!!", IDS_ERROR, kErrorBox);
    }
}

void CCompassRun::ReapPolling() {
    std::unique_ptr<sync::Thread> thread;
    {
        std::lock_guard lock(m_threadLock);
        thread.swap(m_pThread);
    }
    if (thread) sync::RunBlocking([&thread] { thread->Join(); });
}

void CCompassRun::StartPolling() {
    try {
        if (m_bRawLog) m_Files.OpenStreamLog();
        while (m_bRunning) {
            std::vector<uint8_t> bytes;
            alignas(8) compass::S_KCM_DATA_ELEMENTS reply{};
            const auto reading = m_Session.Poll(reply, bytes);
            if (reading == link::CCompassSession::Reading::kNotSent) continue;
            if (reading == link::CCompassSession::Reading::kReading) {
                m_Files.AppendStreamLog(bytes);
                ProcessDataElements(reply);
            } else {
                // A poll without a reading: the last reading is not taken again as a new one.
                ShowBad();
            }
            if (m_bEndCycleRequested.exchange(false) && m_bRunning) EndCycle();
        }
    } catch (const std::exception&) {
        m_bRunning = false;
        SayText(u"Exception thrown in StartPolling()!!!", IDS_ERROR, kErrorBox);
    }
    m_Files.CloseStreamLog();
    m_view.RunEnded();
}

}  // namespace velmora::pages
