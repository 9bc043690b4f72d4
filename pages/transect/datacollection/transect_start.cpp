// The transect's start, on a thread of its own: the number and the configuration copy, the file
// port and the raw data file, the break, the programming and the first ping.
#include <algorithm>
#include <cerrno>

#include "framework/configxml/config_keys.h"
#include "link/include/port.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "pages/transect/datacollection/transect_flow_internal.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace datacollection;
using detail::kFail;
using ui::IDOK;

}  // namespace

void TransectFlow::FailStart(const std::u16string& message, uint32_t icon, bool programmingNote) {
    m_view.Message(message, Text(kInitializeError), icon);
    AddNote(message);
    // A transect abandoned meanwhile (a reconnect, an abort) has been ended once already.
    if (!Alive()) return;
    if (programmingNote) AddNote(text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kProgrammingError));
    AbandonTransect(StartFailedLines());
}

RestLines TransectFlow::StartFailedLines() const {
    return {PanelLine{Text(kInitializeError), LineColour::kRed, true},
            PanelLine{Text(kTapToBegin), LineColour::kWhite, true}};
}

void TransectFlow::StartTransect() {
    if (!m_owner) return;
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    if (const auto pings = config.Integer(keys::kDischarge, keys::kShorePingsAvg))
        m_view.SetProgressRange(static_cast<uint32_t>(std::max(0, *pings)));

    const int32_t next = config.Integer(keys::kRecording, keys::kNextTransectNumber).value_or(0);
    const std::optional<std::u16string> prefix = config.Text(keys::kRecording, keys::kFilenamePrefix);
    const TransectFiles files =
        ChooseTransectNumber(DataFolder(), prefix, next, [&](const std::u16string& path, int error) {
            // Something that is no file in the raw data file's place has no size to read: it is
            // told as what it is.
            const bool notAFile = error == EISDIR || error == EINVAL;
            m_view.Message(notAFile ? text::Format(Text(kNumberNotAFile), path)
                                    : fs::WithErrorText(text::Format(Text(kFileSizeFailed), path, error), error),
                           Text(kInitializeError), ui::MB_ICONINFORMATION);
        });

    uint32_t edgeFlag;
    float left, right;
    std::u16string version;
    {
        std::lock_guard lock(m_mutex);
        m_files = files;
        m_rawWriteFailed = false;
        m_rawFileFate.reset();
        edgeFlag = m_edgeFlag;
        left = m_leftDistance;
        right = m_rightDistance;
        version = m_productVersion;
    }
    config.SetText(keys::kEdgeEstimates, keys::kBeginLeftBank, edgeFlag == 1 ? u"YES" : u"NO");
    WriteEdgeEstimates(edgeFlag, left, right);

    const std::u16string kept = config.Text(keys::kRecording, keys::kCurrentTransectNumber).value_or(u"");
    const int32_t n = files.number;
    config.SetText(keys::kRecording, keys::kCurrentTransectNumber, text::Format(u"%d", n));
    config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n + 1));
    config.SetText(keys::kVelmora, keys::kVersion, version);

    if (!files.problem.empty()) {
        config.SetText(keys::kRecording, keys::kCurrentTransectNumber, kept);
        config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n));
        FailStart(files.problem, ui::MB_ICONSTOP, false);
        return;
    }
    int error = 0;
    if (!SaveCopy(config, files.configPath, error)) {
        config.SetText(keys::kRecording, keys::kCurrentTransectNumber, kept);
        config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n));
        // A refused name has no path: the message names the file as the document would have it.
        const std::u16string shown = !files.configPath.empty() || !prefix
                                         ? files.configPath
                                         : DataFolder() + *prefix + text::Format(u"%03dw.xml", n);
        FailStart(fs::WithErrorText(text::Format(Text(kSaveFailed), shown, error), error), ui::MB_ICONSTOP, false);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_copyOpen = true;
    }

    if (!PrepareRawData(files)) return;
    ProgramAndPing(n);
}

// The file port and the raw data file: the port's record for the file, and the file made when
// missing, never truncated, refused when it holds data already. False when the start failed.
bool TransectFlow::PrepareRawData(const TransectFiles& files) {
    Send(kInitializeControls);
    m_values.ClearRing();
    Send(kConfigureFilePort, PortCode::kBreakAndClose);
    // The chosen paths fit the port's record; one that did not would never be cut to fit.
    std::optional<S_FILE_PORT_CONFIG> port = FilePortConfigFor(files.rawPath, kOpenAlways, 2560, 0);
    if (port) Send(kConfigureFilePort, PortCode::kSetConfiguration, sizeof *port, PageData(&*port));

    std::u16string refusal;
    const RawFileReady ready =
        port ? PrepareRawDataFile(files.rawPath) : RawFileReady{RawFileReady::Outcome::kFailed, ENAMETOOLONG, {}};
    switch (ready.outcome) {
        case RawFileReady::Outcome::kReady: break;
        case RawFileReady::Outcome::kHoldsData: refusal = text::Format(Text(kRawNotEmpty), files.rawPath); break;
        case RawFileReady::Outcome::kSizeUnknown:
            refusal = fs::WithErrorText(text::Format(Text(kFileSizeFailed), files.rawPath, ready.error), ready.error);
            break;
        case RawFileReady::Outcome::kFailed:
        case RawFileReady::Outcome::kNotTheSame:  // a transect's file is always its own, made new
            refusal = fs::WithErrorText(text::Format(Text(kCreateRawFailed), files.rawPath, ready.error), ready.error);
            break;
    }
    if (refusal.empty()) return true;
    FailStart(refusal, ui::MB_ICONSTOP, true);
    return false;
}

// The break, the programming and the first ping; the operator may go on after an unanswered break.
void TransectFlow::ProgramAndPing(int32_t n) {
    HRESULT result = Send(kSendBreak, 0, 0, 1);
    if (result == kFail) {
        const int answer = m_view.Message(Text(kBreakNotAcknowledged), Text(kProgrammingError),
                                          ui::MB_OKCANCEL | ui::MB_DEFBUTTON2 | ui::MB_ICONSTOP);
        if (answer == IDOK) {
            AddNote(text::Format(Text(kBreakIgnoredNote), n, n));
            result = S_OK;
        } else {
            AddNote(text::Format(Text(kBreakAbortNote), n));
        }
    }
    if (SUCCEEDED(result)) {
        Send(kEmptyReadBuffer);
        result = Send(kLoadCmdsIntoInstrument, 0, 0, 1);
        if (SUCCEEDED(result)) {
            {
                std::lock_guard lock(m_mutex);
                m_programmed = 1;
            }
            ChangePanel([this](TransectPanel& p) {
                if (!AliveLocked()) return false;
                p.lines[0] = {Text(kProgrammingDone), LineColour::kWhite, false};
                p.lines[1] = {};
                return true;
            });
            Send(kEmptyReadBuffer);
            Send(kStartPing);
            Send(kConfigureSerialPort, PortCode::kResume);
        } else {
            ChangePanel([this](TransectPanel& p) {
                if (!AliveLocked()) return false;
                p.lines[0] = {Text(kInitializeError), LineColour::kRed, true};
                return true;
            });
        }
    }
    if (result == kFail && Alive()) {
        AddNote(text::Format(Text(kAbortedDueTo), n) + Text(kProgrammingError));
        AbandonTransect(StartFailedLines());
    }
}

}  // namespace velmora::pages
