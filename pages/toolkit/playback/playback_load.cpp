// Loading a raw file for a replay: the file check, the configuration saved with it, the stations'
// order, and the playback port pointed at the file.
#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <utility>

#include "link/recordfiles/recordfiles_interfaces.h"
#include "framework/configxml/config_keys.h"
#include "pages/toolkit/playback/playback_model.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using ui::MB_ICONEXCLAMATION;
using ui::MB_ICONSTOP;
using ui::MB_OK;

// The factory-default measurement configuration in the setup file.
constexpr std::u16string_view kFactoryDefaults = keys::kFactoryDefaultPath;
// The longest coordinate-system text the pages keep (19 characters and a terminator).
constexpr size_t kMaxCoordinateSystem = 19;

class WaitCursor {
public:
    explicit WaitCursor(IPlaybackView& view) : view_(view) { view_.SetWaitCursor(true); }
    ~WaitCursor() { view_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IPlaybackView& view_;
};

// What the check of a raw file found.
struct RawFileProbe {
    enum Outcome { kReadable, kNoComponents, kOpenFailed, kNotAFile, kNoEnsemble, kCancelled, kException } outcome =
        kReadable;
    int error = 0;
};

// firstEnsemble: the number of a readable file's first ensemble.
RawFileProbe ProbeRawFile(const std::u16string& path, const com::ComPtr<IADCPFile>& reader,
                          const std::u16string& codecProgId, std::optional<uint32_t>& firstEnsemble) {
    try {
        if (!reader) return {RawFileProbe::kNoComponents};
        // The codec is only asked for: the reader decodes with one of its own.
        com::ComPtr<IUnknown> codec;
        if (FAILED(com::CreateInstance(codecProgId, &codec)) || !codec) return {RawFileProbe::kNoComponents};
        // The reader takes a file it cannot open as an empty one; the operator is told which it is.
        const auto mapped = fs::MapDevicePath(std::u16string_view(path));
        if (!mapped) return {RawFileProbe::kOpenFailed, EACCES};
        // Never waits: a named pipe or a device given for a raw file is refused at once.
        const fs::Descriptor file(fs::OpenRegularFile(mapped.path, fs::OpenMode::kRead));
        if (file.get() < 0)
            return {errno == EINVAL || errno == EISDIR ? RawFileProbe::kNotAFile : RawFileProbe::kOpenFailed, errno};
        reader->Open(path.c_str());
        S_RAW_ENS_FILE_INFO info{};
        const HRESULT hr = reader->GetFileInfo(&info);
        reader->Close();
        if (hr == E_ABORT) return {RawFileProbe::kCancelled};
        if (hr == ADCPFILE_S_NO_ENSEMBLE) return {RawFileProbe::kNoEnsemble};
        if (hr == S_OK) firstEnsemble = info.m_dwStartEnsNum;
        return {RawFileProbe::kReadable};
    } catch (...) {
        return {RawFileProbe::kException};
    }
}

// Whether nothing at all lies at a device path (a file that is there but cannot be read is not
// missing).
bool IsMissing(std::u16string_view devicePath) {
    const auto mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return true;
    std::error_code error;
    return std::filesystem::symlink_status(mapped.path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

void CPlaybackModel::OnLoad() {
    const std::u16string folder(FolderOf(m_strRawFile));
    const auto chosen = m_view.ChooseFile(String(IDS_PB_FILE_TITLE), kRawFileFilter, folder);
    if (!chosen || !m_pOwner) return;
    const WaitCursor wait(m_view);
    const std::u16string path = *chosen;
    // The playback port's record holds no longer path.
    if (path.size() > kMaxReplayPath) {
        m_view.Message(text::Format(u"The path of %s is longer than %d characters.\nPlease select another file.", path,
                                    static_cast<int>(kMaxReplayPath)),
                       String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
        return;
    }
    if (!CheckRawFile(path)) return;

    Send(kClearMemory);
    ClearReplayState();
    if (!m_strRawFile.empty() && FileNameOf(m_strRawFile) != FileNameOf(path)) Broadcast(kClearScreen);
    m_strRawFile = path;
    m_ensembleText = {u"", kBlack, kButtonFace};

    ConfigXml owner = OwnerConfig();
    if (owner.Valid()) {
        // The configuration is read into a document of its own and takes the place of the owner's
        // only once the page can use it: a refused file leaves the operator's configuration whole.
        ConfigXml scratch(xml::Document::Create());
        bool stop = false;
        const bool fromFile = AdoptConfiguration(scratch, stop);
        if (stop) {
            // The last replay's results are gone and no new one runs: the page shows no file, and
            // no ensemble line of a file it no longer holds.
            m_fileText = {String(IDS_PB_NO_FILE)};
            m_ensembleText = {u"", kBlack, kButtonFace};
            m_view.Update(true);
            return;
        }
        if (owner.ReplaceWith(scratch)) {
            m_strConfigFile = fromFile ? ConfigPathOf(path) : u"";
            m_bUseInsertFile = CheckStations() && BuildInsertFile();
            Send(kLoadLastXML);
            m_bControlsEnabled = false;
            Send(kSetTabStatus, TabStatus::kPlayback, static_cast<uint32_t>(m_nStationCount));
            Send(kInitializeControls);
            m_bRefreshCaptions = true;
            m_view.Update(false);
        }
    }
    OpenPlaybackPort();
}

// Fills the scratch document with the raw file's configuration, or the factory default, and reads
// it; true when it came from the file. stop: the load ends here (the operator was told why).
bool CPlaybackModel::AdoptConfiguration(ConfigXml& scratch, bool& stop) {
    const std::u16string configPath = ConfigPathOf(m_strRawFile);
    const xml::Result loaded = scratch.LoadFile(configPath);
    const bool fromFile = static_cast<bool>(loaded);
    const bool missing = !fromFile && IsMissing(configPath);
    // The section-by-section build replays the verticals of the configuration's station list: the
    // factory default holds none, so a missing configuration copy ends the load, called missing.
    if (missing && m_bStationMode) {
        m_view.Message(text::Format(u"The configuration file %s of this raw data file is missing.\nPlayback can not "
                                    u"proceed with the selected raw data file.",
                                    configPath),
                       String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
        stop = true;
        return false;
    }
    // A copy that is there but cannot be used (damaged, unreadable) is called what it is, where it
    // is, and nothing is replayed on other settings without the operator's word.
    if (!fromFile && !missing) {
        const std::u16string why =
            loaded.line > 0
                ? text::Format(
                      u"The configuration file %s of this raw data file is damaged: line %d, "
                      u"column %d: %s.",
                      configPath, static_cast<int>(loaded.line), static_cast<int>(loaded.column), loaded.reason)
                : text::Format(u"The configuration file %s of this raw data file can not be read: %s.", configPath,
                               loaded.reason);
        if (m_bStationMode) {
            m_view.Message(why + u"\nPlayback can not proceed with the selected raw data file.",
                           String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
            stop = true;
            return false;
        }
        if (m_view.Message(why + u"\nReplay the raw data file on the Factory Defaults instead?",
                           String(IDS_PB_LOADING_ERROR),
                           ui::MB_YESNO | MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2) != ui::IDYES) {
            stop = true;
            return false;
        }
    }
    if (!fromFile) {
        const auto setup = SetupXmlPath();
        if (!setup || !scratch.LoadSubtree(*setup, kFactoryDefaults)) {
            m_view.Message(String(IDS_PB_DEFAULTS_FAILED), String(IDS_PB_WARNING), MB_ICONEXCLAMATION);
            stop = true;
            return false;
        }
        // A missing copy is told as before; the operator chose the defaults for one that is not.
        if (missing) m_view.Message(String(IDS_PB_DEFAULTS_LOADED), String(IDS_PB_WARNING), MB_ICONEXCLAMATION);
    }
    switch (ReadConfiguration(scratch)) {
        case ConfigVerdict::kUsable:
            break;
        case ConfigVerdict::kIncomplete:
            m_view.Message(text::Format(String(IDS_PB_CORRUPT), configPath), String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
            stop = true;
            break;
        case ConfigVerdict::kRefused:
            stop = true;
            break;
    }
    return fromFile;
}

// What a replay keeps must not outlive it: a new load starts from nothing.
void CPlaybackModel::ClearReplayState() {
    m_pStationRecs.clear();
    m_pdSamples.clear();
    m_insertOrder.clear();
    m_bUseInsertFile = false;
    m_bLastEdgeDone = false;
    m_dLastStationDepth = m_dLastStationVelocity = m_dLastStationCV = 0.0;
    S_GRAPH_AXES& track = *m_pShipTrackAxes;
    track.m_dMin[0] = track.m_dMin[1] = 0.0;
    track.m_dMax[0] = track.m_dMax[1] = 0.1;
    m_bShipTrackAutoScale = true;
}

bool CPlaybackModel::CheckRawFile(const std::u16string& path) {
    RawFileProbe probe;
    std::optional<uint32_t> first;
    // The reader is made here: the check reads the whole file (a large one without an ensemble, or
    // with its first one far in, takes a while), and the page shows how far it has got meanwhile,
    // with a Cancel that ends it.
    com::ComPtr<IADCPFile> reader;
    try {
        if (FAILED(com::CreateInstance(m_readerProgId, &reader))) reader.Reset();
    } catch (...) {
        reader.Reset();
    }
    const com::ComPtr<IADCPFileProgress> progress = reader.As<IADCPFileProgress>();
    const std::u16string name(FileNameOf(path));
    const auto status = [progress, name] {
        uint64_t examined = 0, size = 0;
        if (progress) progress->GetProgress(&examined, &size);
        return FileCheckStatus(name, examined, size);
    };
    std::function<void()> cancel;
    if (progress) cancel = [progress] { progress->Abort(); };
    m_view.RunBusy([&] { probe = ProbeRawFile(path, reader, m_codecProgId, first); }, status, cancel);
    m_fileFirstEnsemble = first;
    switch (probe.outcome) {
        case RawFileProbe::kReadable:
            return true;
        case RawFileProbe::kCancelled:
            // The operator ended the check: nothing is loaded and nothing changes.
            return false;
        case RawFileProbe::kNoComponents:
            // Without the reader nothing says the file can be replayed: the load ends.
            m_view.Message(String(IDS_PB_NO_RESOURCES), String(IDS_PB_LOAD_INFORMATION), MB_ICONEXCLAMATION, false);
            return false;
        case RawFileProbe::kOpenFailed:
            m_view.Message(text::Format(String(IDS_PB_OPEN_FAILED), path, probe.error), String(IDS_PB_LOADING_ERROR),
                           MB_ICONSTOP);
            return false;
        case RawFileProbe::kNotAFile:
            m_view.Message(text::Format(u"%s is not a file but a folder, a named pipe or a device: it can not be "
                                        u"replayed.\nPlease select another file.",
                                        path),
                           String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
            return false;
        case RawFileProbe::kNoEnsemble:
            m_view.Message(String(IDS_PB_WRONG_TYPE), String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
            return false;
        case RawFileProbe::kException:
            m_view.Message(u"File Generated an Exception!\nPlease select another file.", String(IDS_PB_STORAGE_ERROR),
                           MB_OK, false);
            return false;
    }
    return false;
}

CPlaybackModel::ConfigVerdict CPlaybackModel::ReadConfiguration(const ConfigXml& config) {
    ConfigVerdict verdict = ConfigVerdict::kIncomplete;
    const auto lock = config.Lock();
    if (!m_bStationMode) {
        const auto begin = config.Number(keys::kEdgeEstimates, keys::kBeginShoreDistance);
        const auto end = config.Number(keys::kEdgeEstimates, keys::kEndShoreDistance);
        const auto bank = config.Text(keys::kEdgeEstimates, keys::kBeginLeftBank);
        if (begin && end && bank) {
            m_bBeginLeftBank = *bank == u"YES";
            m_fLeftEdgeDistance = static_cast<float>(m_bBeginLeftBank ? *begin : *end);
            m_fRightEdgeDistance = static_cast<float>(m_bBeginLeftBank ? *end : *begin);
            verdict = ConfigVerdict::kUsable;
        }
    } else {
        const auto number = [&](std::u16string_view section, std::u16string_view key) {
            return config.Number(section, key).value_or(0.0);
        };
        const auto bank = config.Text(keys::kEdgeEstimates, keys::kBeginLeftBank);
        const int first = bank && *bank == u"NO" ? 1 : 0;  // the index of the left values
        m_fEdgeDistance[first] = static_cast<float>(number(keys::kSiteConfiguration, keys::kLeftEdgeDistance));
        m_fEdgeDistance[1 - first] = static_cast<float>(number(keys::kSiteConfiguration, keys::kRightEdgeDistance));
        m_dEdgeDepth[first] = number(keys::kSiteConfiguration, keys::kLeftEdgeDepth);
        m_dEdgeDepth[1 - first] = number(keys::kSiteConfiguration, keys::kRightEdgeDepth);
        m_dEdgeVelCor[first] = number(keys::kSiteConfiguration, keys::kLeftEdgeVelCor);
        m_dEdgeVelCor[1 - first] = number(keys::kSiteConfiguration, keys::kRightEdgeVelCor);
        m_dEdgeFlowAngle[first] = number(keys::kSiteConfiguration, keys::kLeftEdgeFlowAngle);
        m_dEdgeFlowAngle[1 - first] = number(keys::kSiteConfiguration, keys::kRightEdgeFlowAngle);
        m_dEdgeSlopeCoeff[first] = number(keys::kDischarge, keys::kLeftEdgeSlopeCoeff);
        m_dEdgeSlopeCoeff[1 - first] = number(keys::kDischarge, keys::kRightEdgeSlopeCoeff);
        m_nEdgeType[first] = config.Integer(keys::kDischarge, keys::kRiverLeftEdgeType).value_or(0);
        m_nEdgeType[1 - first] = config.Integer(keys::kDischarge, keys::kRiverRightEdgeType).value_or(0);

        const auto left = config.Number(keys::kSiteConfiguration, keys::kLeftEdgeDistance);
        const auto right = config.Number(keys::kSiteConfiguration, keys::kRightEdgeDistance);
        const auto spacing = config.Text(keys::kSiteConfiguration, keys::kSpacingDistance);
        if (left && right && bank && spacing) {
            m_fLeftEdgeDistance = static_cast<float>(*left);
            m_fRightEdgeDistance = static_cast<float>(*right);
            if (!spacing->empty()) m_fSpacingDistance = static_cast<float>(text::ToDouble(*spacing));
            m_bBeginLeftBank = *bank == u"YES";
            m_bLeftEdgeFarther = m_bBeginLeftBank ? m_fLeftEdgeDistance > m_fRightEdgeDistance
                                                  : m_fLeftEdgeDistance >= m_fRightEdgeDistance;
        }
        // The closing edge was measured: an open measurement says so under SiteConfiguration, every
        // measurement under Discharge.
        m_bLastEdgeDone = config.Text(keys::kSiteConfiguration, keys::kLastEdgeDone).value_or(u"") == u"YES" ||
                          config.Text(keys::kDischarge, keys::kLastEdgeMeasurement).value_or(u"") == u"YES";
        m_bEndEdgeFlag = !m_bLastEdgeDone;
        const auto stations = config.KeyCount(keys::kStations);
        m_nStationCount = stations.value_or(0);
        if (stations) verdict = ConfigVerdict::kUsable;
    }
    ReadCoordinateSystem(config, verdict);
    return verdict;
}

void CPlaybackModel::ReadCoordinateSystem(const ConfigXml& config, ConfigVerdict& verdict) {
    const std::u16string system = config.Text(keys::kRecording, keys::kCoordinateSystem).value_or(u"Instrument");
    // The pages keep the text in a buffer of 20 characters: a longer one is refused, never cut.
    if (system.size() > kMaxCoordinateSystem) {
        m_view.Message(text::Format(u"The coordinate system \"%s\" of the configuration is longer than %d "
                                    u"characters.\nPlayback can not proceed with the selected raw data file.",
                                    system, static_cast<int>(kMaxCoordinateSystem)),
                       String(IDS_PB_LOADING_ERROR), MB_ICONSTOP);
        verdict = ConfigVerdict::kRefused;
        return;
    }
    m_strCoordinateSystem = system;
    Broadcast(kCoordinateSystemChanged, static_cast<uint32_t>(m_strCoordinateSystem.size()),
              PageData(m_strCoordinateSystem.c_str()));
}

bool CPlaybackModel::CheckStations() {
    if (!m_pOwner) return false;
    return StationsNeedInsertFile(ReadStationList(OwnerConfig()));
}

bool CPlaybackModel::BuildInsertFile() {
    const ConfigXml config = OwnerConfig();
    if (!config.Valid() || !StationsNode(config)) return false;
    std::vector<S_INSERT_STATION> stations = InsertStations(ReadStationList(config));
    const bool written = CreateInsertPBFile(stations, InsertFilePathOf(m_strRawFile));
    if (!written) {
        m_view.Message(text::Format(String(IDS_PB_INSERT_FAILED), u"CreateInsertPBFile() Failed!"),
                       String(IDS_PB_INSERT_ERROR), MB_ICONSTOP);
        return false;
    }
    m_insertOrder = std::move(stations);
    return true;
}

bool CPlaybackModel::CreateInsertPBFile(std::vector<S_INSERT_STATION> stations, const std::u16string& copyPath) {
    const WaitCursor wait(m_view);
    bool written = false;
    int error = 0;
    const auto raw = fs::MapDevicePath(std::u16string_view(m_strRawFile));
    const auto copy = fs::MapDevicePath(std::u16string_view(copyPath));
    if (copyPath.size() > kMaxReplayPath) {
        error = ENAMETOOLONG;  // the playback port could not be pointed at the copy
    } else if (!raw || !copy) {
        error = EACCES;
    } else {
        m_view.RunBusy([&] {
            // Neither open waits: a named pipe or a device in either place is refused.
            fs::Descriptor rawFile(fs::OpenRegularFile(raw.path, fs::OpenMode::kRead));
            if (rawFile.get() < 0) {
                error = errno;
                return;
            }
            fs::Descriptor copyFile(fs::OpenRegularFile(copy.path, fs::OpenMode::kWrite | fs::OpenMode::kCreate | fs::OpenMode::kTruncate));
            if (copyFile.get() < 0) {
                error = errno;
                return;
            }
            __gnu_cxx::stdio_filebuf<char> inBuffer(rawFile.release(), std::ios::in | std::ios::binary);
            __gnu_cxx::stdio_filebuf<char> outBuffer(copyFile.release(), std::ios::out | std::ios::binary);
            std::istream in(&inBuffer);
            std::ostream out(&outBuffer);
            errno = 0;
            written = CopyStationRanges(in, out, stations);
            out.flush();
            written = written && static_cast<bool>(out) && outBuffer.close() != nullptr;
            error = errno;
        });
    }
    stations.clear();
    if (!written)
        m_view.Message(fs::WithErrorText(text::Format(u"CreateInsertPBFile() Failed with error = %d!", error), error),
                       String(IDS_PB_INSERT_ERROR), MB_ICONSTOP);
    return written;
}

bool CPlaybackModel::OpenPlaybackPort() {
    if (!m_pOwner) return false;
    m_fileText = {String(IDS_PB_PROCESSING), kRed, kWhite};
    m_bFileShown = false;
    m_view.Update(false);
    Send(kConfigurePlaybackPort, PortCode::kBreakAndClose);
    const std::u16string path = m_bUseInsertFile ? InsertFilePathOf(m_strRawFile) : m_strRawFile;
    const S_FILE_PORT_CONFIG record = FilePortRecord(path);
    // The end of this replay may be reported as soon as the port resumes.
    m_bReplayPending = true;
    Send(kConfigurePlaybackPort, PortCode::kOpen, sizeof record, PageData(&record));
    Send(kConfigurePlaybackPort, PortCode::kResume);
    return true;
}

}  // namespace velmora::pages
