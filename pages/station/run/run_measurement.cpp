// The measurement of the flow: its beginning at the starting edge (number, files, its file
// written), its takes' entries, its notes, its end, and what the program's menu asks of it.
#include <algorithm>
#include <cerrno>

#include "framework/configxml/config_keys.h"
#include "framework/include/measurement_keeper.h"
#include "pages/station/run/station_run.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/com/module.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

// What the program's menu asks of the flow's measurement, answered while the flow lives. The
// program calls it on the GUI thread, the flow's own thread.
class CMeasurementKeeper : public com::Object<IMeasurementKeeper> {
public:
    CMeasurementKeeper(std::weak_ptr<char> alive, StationRun& run) : m_alive(std::move(alive)), m_run(run) {}

    HRESULT GetNotes(LPWSTR* notes) override {
        if (!notes) return E_POINTER;
        *notes = nullptr;
        const auto measurement = Measurement();
        if (!measurement) return S_FALSE;
        std::u16string text;
        for (const std::u16string& note : measurement->Notes()) text += note + u"\r\n\r\n";
        *notes = com::TaskAllocString(text);
        return *notes ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT AddNote(LPCWSTR text, LPWSTR* problem) override {
        if (problem) *problem = nullptr;
        const auto measurement = Measurement();
        if (!measurement) return S_FALSE;
        measurement->AddNote(text ? std::u16string_view(text) : std::u16string_view(), m_run.Clock().LocalTime());
        const SSaveResult saved = measurement->Save();
        m_run.NoteAdded(*measurement);
        if (saved) return S_OK;
        if (problem)
            *problem = com::TaskAllocString(text::Format(u"The file %s could not be written: %s", measurement->ConfigPath(),
                                                         saved.reason));
        return E_FAIL;
    }
    HRESULT IsUnderWay() override {
        return m_alive.lock() && m_run.MeasurementUnderWay() ? S_OK : S_FALSE;
    }
    HRESULT GetNumber(int32_t* number) override {
        if (!number) return E_POINTER;
        const auto measurement = Measurement();
        if (!measurement) return S_FALSE;
        *number = measurement->Number();
        return S_OK;
    }
    HRESULT AskingToAbort(BOOL asking) override {
        if (m_alive.lock()) m_run.OnAbortQuestion(asking != 0);
        return S_OK;
    }

private:
    std::shared_ptr<SectionMeasurement> Measurement() const {
        return m_alive.lock() ? m_run.Measurement() : nullptr;
    }
    std::weak_ptr<char> m_alive;
    StationRun& m_run;
};

}  // namespace

std::shared_ptr<SectionMeasurement> StationRun::Measurement() const {
    std::lock_guard lock(m_measurementLock);
    return m_measurement;
}

IUnknown* StationRun::Keeper() {
    const auto keeper = com::MakeObject<CMeasurementKeeper>(std::weak_ptr<char>(m_alive), *this);
    if (!keeper) return nullptr;
    IUnknown* unknown = keeper->Unknown();
    unknown->AddRef();
    return unknown;
}

bool StationRun::BeginMeasurement() {
    MeasurementState& s = m_state;
    ConfigXml config = Config();
    if (!config.Valid()) return false;
    const int32_t next = std::max<int32_t>(0, config.Integer(keys::kRecording, keys::kNextTransectNumber).value_or(0));
    const auto prefix = config.Text(keys::kRecording, keys::kFilenamePrefix);
    const auto giveUp = [&](std::u16string_view why) {
        // No measurement began: nothing of it is noted anywhere.
        InitializeError(why, u"Tap 'Start' to begin", false);
        s.m_stationNumber = 0;
        UpdateState(true);
        return false;
    };
    // A name whose files the storage or the file port cannot take makes none: a path cut to fit
    // would send the raw data to another file.
    if (!prefix) return giveUp(u"There is no file name prefix: the measurement has no files to go to.");
    if (const auto problem = MeasurementFilesProblem(s.m_dataFolder, *prefix, kTransectFileEnding))
        return giveUp(*problem);
    // The next number whose files are free: a number used before never loses its measurement.
    const MeasurementFiles files = ChooseMeasurementNumber(s.m_dataFolder, prefix, next);
    bool written = config.SetText(keys::kEdgeEstimates, keys::kBeginLeftBank, s.m_beginLeft ? u"YES" : u"NO");
    written &= config.SetText(keys::kVelmora, keys::kVersion, m_productVersion);
    if (!written) ReportNotWritten(u"The measurement's recording settings", Window());
    // The data folder's mount is the measurement's store: once its card is unmounted nothing more of
    // the measurement is written where it was mounted.
    if (const fs::MappedPath folder = fs::MapDevicePath(std::u16string_view(s.m_dataFolder))) fs::NoteStore(folder.path);
    auto measurement = std::make_shared<SectionMeasurement>(files.number, files.configPath, files.rawPath);
    measurement->TakeSettings(config);
    if (const SSaveResult saved = measurement->Save(); !saved)
        return giveUp(text::Format(u"Attempt to save configuration XML file %s failed with error = %d.", files.configPath,
                                   static_cast<int>(saved.error)) +
                      u"\n" + saved.reason);
    // The next measurement takes the number after this one's.
    config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", files.number + 1));
    {
        std::lock_guard lock(m_measurementLock);
        m_measurement = std::move(measurement);
    }
    s.m_configCopyPath = files.configPath;
    s.m_rawDataFilePath = files.rawPath;
    s.m_measurementNumber = files.number;
    s.m_measurementState = 2;
    s.m_stationListIndex = 0;
    s.m_programmed = 0;
    s.m_lastSection = 0;
    s.m_closingEdge = 0;
    // Nothing of the measurement before reaches this one's edges and rows.
    s.m_prevStationDepth = s.m_prevStationQ = s.m_prevStationVelocity = s.m_prevStationDistance = 0.0;
    s.m_prevStationWidth = s.m_prevStationCV = s.m_stationCV = 0.0;
    s.m_madeUpQ = s.m_madeUpWidth = s.m_madeUpDepth = 0.0;
    s.m_madeUp = 0;
    {
        std::lock_guard lock(m_lock);
        s.m_latestResult = {};
    }
    return true;
}

void StationRun::FinishMeasurement() {
    if (const auto measurement = Measurement()) measurement->End();
}

void StationRun::SaveMeasurement(const SectionMeasurement& measurement) {
    const SSaveResult saved = measurement.Save();
    const std::u16string message =
        saved ? std::u16string()
              : text::Format(u"The measurement file could not be saved:\n%s\n%s\nThe file keeps its previous content.",
                             measurement.ConfigPath(), saved.reason);
    {
        // The same failure is told once: every note and entry after it fails alike, until a save
        // succeeds again or fails otherwise.
        std::lock_guard lock(m_saveToldLock);
        if (message == m_saveFailureTold) return;
        m_saveFailureTold = message;
    }
    if (!saved) ui::MessageBox(Window(), message, u"Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void StationRun::StoreEntry(const StationEntry& entry, bool kept) {
    const auto measurement = Measurement();
    if (!measurement) return;
    measurement->PutEntry(entry);
    if (kept) measurement->TakeSettings(Config());
    SaveMeasurement(*measurement);
}

void StationRun::KeepTakeAsNotAccepted(std::optional<int64_t> end) {
    if (m_indexedStation != m_station) return;  // the take never began to ping
    StationEntry entry;
    entry.index = m_state.m_stationListIndex;
    entry.decision = StationDecision::kNotAccepted;
    entry.beginFilePtr = m_beginFilePtr;
    entry.endFilePtr = end ? *end : GetRawFileSize();
    entry.distanceFromIP = m_state.m_currentDistance;
    StoreEntry(entry, false);
}

void StationRun::AddNote(std::u16string_view text) {
    const auto measurement = Measurement();
    if (!measurement) return;
    measurement->AddNote(text, m_clock.LocalTime());
    SaveMeasurement(*measurement);
    NoteAdded(*measurement);
}

void StationRun::AddControlNote(std::u16string_view text) {
    if (m_toldUnderWay || m_acquiring || m_stationRunning) AddNote(text);
}

void StationRun::NoteAdded(const SectionMeasurement& measurement) {
    // The History page's comments are the first note of the measurement whose rows it shows.
    if (measurement.Notes().size() != 1 || !measurement.HistoryOwned()) return;
    if (ui::IsGuiThread()) {
        AnnounceMeasurement();
        return;
    }
    ui::Post([alive = std::weak_ptr<char>(m_alive), this] {
        if (alive.lock()) AnnounceMeasurement();
    });
}

void StationRun::AnnounceMeasurement() {
    const auto measurement = Measurement();
    if (!m_pOwner || !measurement || !measurement->HistoryOwned()) return;
    S_WIZARD_DATA site = m_state.m_wizard;
    site.MeasurementNumber = text::Format(u"%d", measurement->Number());
    const auto notes = measurement->Notes();
    site.FirstNote = notes.empty() ? std::u16string() : NoteWithCrLf(notes.front());
    m_pOwner->Broadcast(kWizardData, 4, PageData(&site), m_sender);
}

}  // namespace velmora::pages::station
