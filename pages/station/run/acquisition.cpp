// A station's acquisition thread (the measurement's files at its first station, the file port, the
// raw data file, the instrument, the pinging) and its timer thread (the acquisition interval and
// the valid-ping rule).
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "link/include/port.h"
#include "framework/configxml/config_keys.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/run/station_run.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/files/device_files.h"
#include "platform/fs/fs.h"
#include "platform/sync/clocked_wait.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

void StationRun::InitializeError(std::u16string_view text, std::u16string_view lowerLine, bool note) {
    // A station's thread tells it once no question about the vertical is open (nothing, when the
    // operator's answer took the station meanwhile).
    const uint64_t station = m_station;
    AskInTurn([this, station] { return Stopped(station); },
              [&] { return ui::MessageBox(Window(), text, u"Initialize Error", ui::MB_OK | ui::MB_ICONSTOP); },
              OnceGivenUp::kAskUnlessItWaited);
    if (note) AddNote(text);
    m_view.ShowStatus(StatusLine::kUpper, u"Initialize Error", kStatusRed, true);
    m_view.ShowStatus(StatusLine::kLower, lowerLine, kStatusWhite, true);
}

bool StationRun::CheckRawDataFile(bool firstStation, bool fitsPort) {
    const std::u16string& path = m_state.m_rawDataFilePath;
    const auto mapped = fs::MapDevicePath(path);
    int error = 0;
    if (!fitsPort) {
        error = ENAMETOOLONG;
    } else if (!mapped) {
        error = EINVAL;
    } else {
        // Made at the first station (an existing empty file is taken, one with data refused), the
        // station's own at the others: the file the first one recorded into, never another.
        std::optional<RawFileMark> recorded;
        {
            std::lock_guard lock(m_rawFileLock);
            if (firstStation) {
                // A new measurement's own file.
                m_rawFileLost = false;
                m_rawFileFate.reset();
                m_rawFileError = 0;
            } else {
                recorded = m_rawFileMark;
            }
        }
        RawFileReady ready = PrepareRawDataFile(path, !firstStation, recorded);
        // A block of an earlier vertical refused for another file at the path: what stands there now
        // is not as the measurement left it, whatever its size says.
        if (ready && !firstStation && m_rawFileLost) ready = {RawFileReady::Outcome::kNotTheSame, 0, {}};
        if (ready.outcome == RawFileReady::Outcome::kNotTheSame) {
            {
                std::lock_guard lock(m_rawFileLock);
                NoteRawFileFound(ready);
            }
            InitializeError(RawFileLostText() + u"\nNo vertical is recorded into it any more: the measurement ends "
                                                u"with the stations kept before.",
                            u"Tap 'Start' to begin");
            AddNote(text::Format(u"Transect %d Aborted due to ", m_state.m_measurementNumber) +
                    u"Raw Data Not Recorded");
            AbortSection();
            return false;
        }
        if (ready.outcome == RawFileReady::Outcome::kHoldsData) error = EEXIST;
        else if (!ready) error = ready.error ? ready.error : EIO;
        else {
            std::lock_guard lock(m_rawFileLock);
            m_rawFileMark = std::move(ready.mark);
        }
    }
    if (error == 0) return true;
    InitializeError(
        fs::WithErrorText(text::Format(u"Attempt to create raw data file %s failed with error = %d.", path, error),
                          error),
        u"Tap 'Start' to begin");
    AddNote(text::Format(u"Transect %d Aborted due to ", m_state.m_measurementNumber) +
            u"Instrument Programming Error");
    AbortSection();
    return false;
}

void StationRun::AcquisitionThread(uint64_t station) {
    if (!m_pOwner) return;
    MeasurementState& s = m_state;
    // The measurement's files were named at its starting edge; its raw data file is made at its
    // first vertical.
    const auto measurement = Measurement();
    if (!measurement || Stopped(station)) return;
    const bool firstStation = !measurement->RawFileMade();
    Send(kInitializeControls);
    Send(kConfigureFilePort, PortCode::kBreakAndClose);
    // The measurement's paths fit the port's record; one that did not would never be cut to fit.
    const std::optional<S_FILE_PORT_CONFIG> port = FilePortConfigFor(s.m_rawDataFilePath, kOpenAlways, 2560, 0);
    if (port) Send(kConfigureFilePort, PortCode::kSetConfiguration, sizeof *port, PageData(&*port));
    if (!CheckRawDataFile(firstStation, port.has_value())) return;
    measurement->MarkRawFileMade();

    HRESULT result = m_pOwner->Execute(kSendBreak, 0, 0, 1, 0, m_sender);
    if (result == E_FAIL) {
        const std::optional<int> answer =
            AskInTurn([this, station] { return Stopped(station); },
                      [&] {
                          return ui::MessageBox(
                              Window(),
                              u"Break command was not acknowledged by the instrument.\nSelect Cancel to abort the "
                              u"transect (Recommended).\nSelect OK to continue the transect.",
                              u"Instrument Programming Error", ui::MB_OKCANCEL | ui::MB_ICONSTOP | ui::MB_DEFBUTTON2);
                      },
                      OnceGivenUp::kAskUnlessItWaited);
        if (!answer) return;  // the station was taken while the operator was asked about it
        if (*answer == ui::IDOK) {
            AddNote(text::Format(u"Operator ignored no acknowledgement to Break comand at begining of transect %d. "
                                 u"Transect %d dataset may be corrupt or require renumbering.",
                                 s.m_measurementNumber, s.m_measurementNumber));
            result = 0;
        } else {
            AddNote(text::Format(u"Transect %d aborted due to no Break command acknowledgement at the begining of the "
                                 u"transect.",
                                 s.m_measurementNumber));
        }
    }
    if (result == 0 && !Stopped(station)) {
        Send(kEmptyReadBuffer);
        if (!s.m_programmed) {
            if (m_pOwner->Execute(kLoadCmdsIntoInstrument, 0, 0, 1, 0, m_sender) == 0) {
                s.m_programmed = 1;
                m_view.ShowStatus(StatusLine::kUpper, u"Programming instrument (Done)", kStatusWhite, false);
                m_view.ShowStatus(StatusLine::kLower, u"", kStatusBlack, false);
            } else {
                m_view.ShowStatus(StatusLine::kUpper, u"Initialize Error", kStatusRed, true);
                result = E_FAIL;
            }
        }
        // A station stopped meanwhile (the link reconnected) never starts pinging.
        if (result == 0 && !Stopped(station)) {
            Send(kSetRunStatus, RunStatus::kWatching);
            Send(kConfigureSerialPort, PortCode::kResume);
            m_beginFilePtr = GetRawFileSize();
            ++s.m_stationListIndex;
            m_indexedStation = station;
            {
                // The station takes its pings from the first: the instrument's first ones may come
                // in before "StartPing" has come back.
                std::lock_guard lock(m_lock);
                if (!m_end && m_endedStation != station) {
                    m_stationRunning = true;
                    m_live = {};
                }
            }
            Send(kStartPing);
        }
    }
    if (result == 0) {
        {
            std::lock_guard lock(m_lock);
            if (m_end || m_endedStation == station) return;
            m_elapsedSeconds = 0;
            m_collecting = 1;
            m_timerRestart = 1;
            m_stationRunning = true;
            m_refresh = 1;
        }
        m_view.ShowDataFile(s.m_rawDataFilePath);
        m_view.Repaint();
        return;
    }
    if (Stopped(station)) return;
    m_view.ShowStatus(StatusLine::kUpper, u"Initialize Error", kStatusRed, true);
    m_view.ShowStatus(StatusLine::kLower, u"Tap 'Start' to begin", kStatusWhite, true);
    AddNote(text::Format(u"Transect %d Aborted due to ", s.m_measurementNumber) + u"Instrument Programming Error");
    AbortSection();
}

// --- The timer ---------------------------------------------------------------------------------

int StationRun::AskToExtend(std::u16string_view question) {
    int answer = ui::IDNO;
    const int shown = ui::RunModal(
        0,
        [&](QWidget*) {
            auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Warning - Insufficient Valid Pings"),
                                                     QString::fromStdU16String(std::u16string(question)),
                                                     QMessageBox::Yes | QMessageBox::No);
            box->setWindowFlag(Qt::WindowStaysOnTopHint);
            m_question = box.get();
            return box;
        },
        [&](QMessageBox& box, int result) {
            if (result == kDismissed) answer = kDismissed;
            else answer = box.clickedButton() == box.button(QMessageBox::Yes) ? ui::IDYES : ui::IDNO;
        });
    // A question not shown (the program ends) was answered by nobody: not as No.
    return shown == ui::kDialogNotShown ? kDismissed : answer;
}

void StationRun::DismissQuestion() {
    if (m_question) m_question->done(kDismissed);
}

void StationRun::Tick() {
    m_timerWaiting = true;
    sync::WaitFor(m_tick, 1000, m_clock);
    m_timerWaiting = false;
    ++m_ticks;
}

void StationRun::PostEnd(uint64_t station) {
    ui::Post([alive = std::weak_ptr<char>(m_alive), this, station] {
        if (alive.lock() && m_station == station) EndAcquisition();
    });
}

void StationRun::AcquisitionTimerThread(uint64_t station) {
    uint32_t start = m_clock.TickCount();
    Tick();
    std::unique_lock lock(m_lock);
    const auto leave = [&] {
        m_elapsedSeconds = 0;
        m_end = 0;
    };
    if (m_end) return leave();
    for (;;) {
        if (!m_collecting) {
            m_elapsedSeconds = 0;
        } else if (m_timerRestart) {
            m_elapsedSeconds = 0;
            m_timerRestart = 0;
            start = m_clock.TickCount();
        } else {
            ++m_elapsedSeconds;
            const uint32_t now = m_clock.TickCount();
            if (clock::Elapsed(start, now) > static_cast<uint32_t>(m_sampleTime) * 1000u) {
                const int32_t valid = m_validPings, expected = m_expectedPings;
                if (static_cast<double>(valid) >= m_pingPercentage * 0.01 * expected) {
                    m_abortRequest = 1;
                    m_end = 1;
                    lock.unlock();
                    PostEnd(station);
                    return;
                }
                lock.unlock();
                // Asked once no question of the operator's about the vertical is open; not at all when
                // the station ends meanwhile.
                const std::u16string question = text::Format(
                    u"Only %d valid pings of the expected %d have been recieved (less than %d%%)\nDo you wish to "
                    u"extend the stations's data collection cycle by another acquisition interval?",
                    valid, expected, m_pingPercentage);
                const int answer =
                    AskInTurn([this, station] { return Stopped(station); }, [&] { return AskToExtend(question); })
                        .value_or(kDismissed);
                if (answer == ui::IDNO) {
                    AddNote(text::Format(u"Only %d valid pings of the expected %d have been recieved (less than %d%%). "
                                         u"Operator elected not to extend station %d (measurement %d) data collection "
                                         u"cycle by another acquisition interval.",
                                         valid, expected, m_pingPercentage, m_state.m_stationNumber,
                                         m_state.m_measurementNumber));
                    lock.lock();
                    if (m_station == station && !m_end) {
                        m_abortRequest = 1;
                        m_end = 1;
                        lock.unlock();
                        PostEnd(station);
                        return;
                    }
                    return leave();
                }
                lock.lock();
                // A question whose station ended while it was open is no longer the operator's.
                if (answer != ui::IDYES || m_end) return leave();
                start = now;
                m_elapsedSeconds = 0;
            }
        }
        lock.unlock();
        Tick();
        lock.lock();
        if (m_end) return leave();
    }
}

}  // namespace velmora::pages::station
