/*
 * Writes the history's transects to an XML summary file, asking the operator first where the path
 * calls for it. WriteSummaryTo runs the sequence: it completes the file name, has CheckSummaryPath
 * clear the path, collects the newest ensemble through the codec and the settings from the
 * configuration, then builds the document and saves it. The questions come before the collecting,
 * so a refusal ends the work early. Missing instrument data or settings do not stop the summary:
 * the structures keep their defaults, and most absent settings simply leave their elements out.
 * SaveSummaryDocument only returns its error text, which WriteSummaryTo shows.
 */
#include "pages/toolkit/history/summary_file.h"

#include <cstring>

#include "framework/configxml/config_keys.h"
#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/com/comptr.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

constexpr std::u16string_view kSummary = u"Summary";
constexpr std::u16string_view kSiteBlock = u"Q_Measurements_Wizard_Info";
constexpr std::u16string_view kUnitsOfMeasure = u"Units_of_Measure";

constexpr std::u16string_view kSaveCaption = u"Save Summary XML File";
constexpr std::u16string_view kRootQuestion =
    u"You have selected to store your data in a root directory.\n"
    u"This can cause data recording failures and is NOT recommended!!\n"
    u"Do you wish to proceed?";
constexpr std::u16string_view kReplaceQuestion = u"%s exits - do you want to replace the existing file?";

// The site block's fields in order; all empty but the units.
constexpr std::u16string_view kSiteFields[] = {
    u"Station_Number", u"Station_Name", u"Measurement_Date", u"Party", kUnitsOfMeasure, u"Measurement_Number",
    u"Location", u"BoatK8ZMotor_Used", u"ADCP_Serial_Number", u"Processed_by", u"Control_Code_1",
    u"Control_Code_2", u"Control_Code_3", u"Inside_Gage_Height_Q4HmH4Q", u"Outside_Gage_Height_Q4HmH4Q",
    u"Temperature", u"Gage_Used", u"Gage_Change_Q4HmH4Q", u"Rating_Q", u"Index_Velocity_Q4HmK8ZsH4Q",
    u"Rated_Area_Q4Hm2H4Q", u"Rating_Number", u"Qm_Rating", u"Diagnostic_Test_File", u"Moving_Bed_File_Name",
    u"Calibration_File_Name", u"Magnetic_Variation_Method", u"Remarks_Line_1", u"Remarks_Line_2",
    u"Remarks_Line_3", u"Reference"};

// Copies one decoded structure out of the codec. The kind must match Record, since the bytes are
// copied without any check of their meaning. On failure the output keeps what it held, which is
// how the defaults survive in DecodeSummaryEnsemble.
template <typename Record>
void Fetch(IADCP_V1& codec, uint32_t kind, Record& out) {
    uint32_t size = 0;
    uint8_t* data = nullptr;
    const HRESULT hr = codec.GetData(&size, &data, kind);
    // Ownership is taken before the checks, so that a buffer handed over together with a failure
    // code is released on the early return as well.
    com::TaskMem<uint8_t> owned(data);
    if (FAILED(hr) || !data) return;
    // The smaller size counts: a longer structure is cut at the end of Record and cannot write
    // past it, while a shorter one leaves the remaining bytes of the output as they were.
    std::memcpy(&out, data, std::min<size_t>(size, sizeof(Record)));
}

// A configuration text as a number in display units: the number at its start (0 without one).
std::u16string Scaled(const std::u16string& stored, double factor) {
    // The result has three decimals whatever the stored text had: "0.5" with a factor of 2 becomes
    // "1.000".
    return text::Format(u"%.3lf", text::ToDouble(stored) * factor);
}

}  // namespace

std::u16string DefaultSummaryPath() {
    return ProjectFolderIn(PersonalFolder()) + u"\\" + std::u16string(kSummaryFileName);
}

double SSummaryInstrument::Temperature() const {
    int16_t hundredths = 0;
    // The reading is a signed 16-bit number of hundredths at byte 26, taken in the machine's own
    // byte order: 1250 gives 12.5 and -50 gives -0.5. It is copied out because that position in a
    // byte buffer need not be aligned for an int16_t.
    std::memcpy(&hundredths, variableLeader.data() + 26, sizeof hundredths);
    return hundredths * 0.01;
}

SSummaryInstrument DecodeSummaryEnsemble(std::span<const uint8_t> ensemble, IADCP_V1& codec) {
    SSummaryInstrument out;
    // The ensemble is read-only to this function, so the codec is handed a private copy, which
    // lives until the last Fetch below is done.
    std::vector<uint8_t> copy(ensemble.begin(), ensemble.end());
    // Only S_OK is accepted; another success code such as S_FALSE also ends in the defaults. An
    // empty ensemble never reaches the codec.
    if (copy.empty() || codec.SetData(static_cast<uint32_t>(copy.size()), copy.data()) != S_OK) return out;
    // Each structure is fetched on its own, so one that the codec cannot deliver leaves just its
    // own member at the default.
    Fetch(codec, eDeploymentInfo, out.deployment);
    Fetch(codec, eConfigInfo, out.configuration);
    Fetch(codec, eVariableLeader, out.variableLeader);
    Fetch(codec, eFixedLeader, out.fixedLeader);
    Fetch(codec, eBottomTrack, out.bottomTrack);
    return out;
}

SSummaryInstrument NewestSummaryEnsemble(IPageCommand& owner, IADCP_V1* codec) {
    uint32_t count = 0;
    // The count is unsigned, so without the test for zero the index count - 1 below would wrap to
    // 4294967295.
    if (!codec || FAILED(owner.GetMessageCount(&count)) || count == 0) return {};
    uint32_t size = 0;
    BYTE* data = nullptr;
    const HRESULT hr = owner.GetMessage(1, count - 1, &size, &data);
    com::TaskMem<BYTE> owned(data);
    if (FAILED(hr) || !data) return {};
    return DecodeSummaryEnsemble(std::span<const uint8_t>(data, size), *codec);
}

SSummarySettings ReadSummarySettings(const ConfigXml& config) {
    SSummarySettings s;
    // Held until the function returns, so that the settings are read under a single lock and not
    // one by one between another holder's changes.
    const auto lock = config.Lock();
    // The prefix is joined to file names and so falls back to an empty text. The other settings
    // stay optional, which lets the summary tell a missing setting from an empty one.
    s.prefix = config.Text(keys::kRecording, keys::kFilenamePrefix).value_or(u"");
    s.depthSounder = config.Text(keys::kDepthSounder, keys::kUseDepthSounderInProcessing);
    s.transducerDepth = config.Text(keys::kOffsets, keys::kTransducerDepth);
    s.btErrorThreshold = config.Text(keys::kProcessing, keys::kBTErrorVelocityThreshold);
    s.wtErrorThreshold = config.Text(keys::kProcessing, keys::kWTErrorVelocityThreshold);
    s.btUpThreshold = config.Text(keys::kProcessing, keys::kBTUpVelocityThreshold);
    s.wtUpThreshold = config.Text(keys::kProcessing, keys::kWTUpVelocityThreshold);
    s.shorePings = config.Text(keys::kDischarge, keys::kShorePingsAvg);
    s.crossAreaType = config.Text(keys::kProcessing, keys::kCrossAreaType);
    s.topMethod = config.Text(keys::kDischarge, keys::kTopDischargeEstimate);
    s.bottomMethod = config.Text(keys::kDischarge, keys::kBottomDischargeEstimate);
    s.powerCoefficient = config.Text(keys::kDischarge, keys::kPowerCurveCoef);
    s.threeBeamBT = config.Text(keys::kProcessing, keys::kUse3BeamSolutionForBT);
    s.threeBeamWT = config.Text(keys::kProcessing, keys::kUse3BeamSolutionForWT);
    return s;
}

std::shared_ptr<xml::Document> BuildSummaryDocument(HistoryRecords records, const S_UNITS& units,
                                                    const SSummarySettings& settings,
                                                    const SSummaryInstrument& instrument) {
    auto document = xml::Document::Create();
    // The root element has to be in place before the first SetText below adds a block.
    document->AppendChild(document->CreateElement(kSummary));
    ConfigXml summary(document);

    const double qf = units.Units[eUNIT_DISCHARGE].Factor;
    const double lf = units.Units[eUNIT_LENGTH].Factor;
    const double vf = units.Units[eUNIT_VELOCITY].Factor;
    // A length factor of exactly 1.0 marks metric display. It decides both the units entry of the
    // site block and whether bin size and blank are printed as whole centimetres.
    const bool metric = lf == 1.0;

    for (std::u16string_view field : kSiteFields)
        summary.SetText(kSiteBlock, field, field == kUnitsOfMeasure ? (metric ? u"SI" : u"English") : u"");

    // Instrument values: the same in every block.
    const std::u16string temperature = text::Format(u"%.02lf", instrument.Temperature());
    char16_t firmwareText[sizeof(sCONFIGINFO::m_szFirmware) / sizeof(char16_t)];  // the packed field, aligned
    std::memcpy(firmwareText, instrument.configuration.m_szFirmware, sizeof firmwareText);
    const std::u16string firmware(RecordText(firmwareText));
    const std::u16string frequency = text::Format(u"%d", static_cast<uint32_t>(instrument.configuration.m_usFrequency));
    const std::u16string bottomMode = text::Format(u"%ld", static_cast<uint32_t>(instrument.bottomTrack.m_ucMode));
    const std::u16string waterMode = text::Format(u"%ld", static_cast<uint32_t>(instrument.deployment.m_ucProfilingMode));
    // The blank is held in centimetres. Metric output prints it unchanged; otherwise 0.01 turns it
    // into metres and the length factor into display units: 25 with a factor of 3.28 gives "0.82".
    const uint32_t blank = instrument.deployment.m_ulBlank;
    const std::u16string blankText =
        metric ? text::Format(u"%ld", blank) : text::Format(u"%.02lf", blank * 0.01 * lf);

    const auto f3 = [](double v) { return text::Format(u"%.3lf", v); };
    for (const S_HISTORY_RECORD* row : records) {
        const S_HISTORY_RECORD& r = *row;
        const std::u16string name(RecordText(r.Name));
        // The name is the only thing that tells blocks apart, so the records' names have to be
        // distinct for each transect to have a block of its own.
        const std::u16string block = u"Transect_" + name;
        const auto put = [&](std::u16string_view element, std::u16string_view value) {
            summary.SetText(block, element, value);
        };
        const auto putStored = [&](std::u16string_view element, const std::optional<std::u16string>& stored) {
            if (stored) put(element, *stored);
        };
        // For settings stored as text that carry a unit: a stored "0.1" with a velocity factor of
        // 3.28 is written as "0.328".
        const auto putScaled = [&](std::u16string_view element, const std::optional<std::u16string>& stored,
                                   double factor) {
            if (stored) put(element, Scaled(*stored, factor));
        };
        // The transect's own files where the row names them (a row of another measurement, or of
        // a replay, keeps its names); otherwise the names the configuration's prefix gives.
        const std::u16string_view rawFile = FileNameOf(RecordText(r.RawDataFile));
        const std::u16string_view configFile = FileNameOf(RecordText(r.ConfigFile));
        // The summary's "Name" is the raw data file's, not a configuration name.
        put(u"Name", rawFile.empty() ? settings.prefix + name + u"r.000" : std::u16string(rawFile));
        // The two names fall back independently of each other. With the prefix "Run" and the
        // transect name "004" they become "Run004r.000" above and "Run004w.xml" here.
        put(u"ConfigFileName", configFile.empty() ? settings.prefix + name + u"w.xml" : std::u16string(configFile));
        put(u"Begin_Shore", r.BeginLeft != 0 ? u"LEFT" : u"RIGHT");
        // The record's discharges, lengths and speeds are multiplied by their display factor here,
        // so the file follows the units the operator has chosen and can only be read together with
        // the units entry of the site block.
        put(u"Q_Left_Shore_Q4Hm3K8ZsH4Q", f3(r.LeftQ * qf));
        put(u"Q_Right_Shore_Q4Hm3K8ZsH4Q", f3(r.RightQ * qf));
        put(u"Q_Top_Shore_Q4Hm3K8ZsH4Q", f3(r.TopQ * qf));
        put(u"Q_Bot_Shore_Q4Hm3K8ZsH4Q", f3(r.BottomQ * qf));
        put(u"Q_Mid_Shore_Q4Hm3K8ZsH4Q", f3(r.MeasuredQ * qf));
        put(u"Left_Distance_Q4HmH4Q", f3(r.LeftDistance * lf));
        put(u"Right_Distance_Q4HmH4Q", f3(r.RightDistance * lf));
        put(u"Total_Ensembles", text::Format(u"%d", static_cast<uint32_t>(r.TotalEnsembles)));
        put(u"Lost_Ensembles", text::Format(u"%d", static_cast<uint32_t>(r.LostEnsembles)));
        put(u"Bad_Ensembles", text::Format(u"%d", static_cast<uint32_t>(r.BadEnsembles)));
        put(u"J9R_Good_Bins", text::Format(u"%d", static_cast<int32_t>(r.PercentGoodBins)));
        put(u"River_Width_Q4HmH4Q", f3(r.RiverWidth * lf));
        // An area takes the length factor twice.
        put(u"Total_Area_Q4Hm2H4Q", f3(r.TotalArea * lf * lf));
        // Time has no display factor and is written as the record holds it.
        put(u"Time_Traveled_Q4HsH4Q", text::Format(u"%.02lf", static_cast<double>(r.TimeTraveled)));
        put(u"Distance_Traveled_Q4HsH4Q", f3(r.DistanceTraveled * lf));
        put(u"Max_Water_Speed_Q4HmK8ZsH4Q", f3(r.MaxWaterSpeed * vf));
        put(u"Max_Depth_Q4HmH4Q", f3(r.MaxDepth * lf));
        put(u"Mean_Temperature_Q4HCH4Q", temperature);
        put(u"Firmware", firmware);
        put(u"Frequency", frequency);
        // Handled like the blank: 50 centimetres print as "50" in metric, and as 0.5 * 3.28 =
        // "1.64" with a length factor of 3.28.
        const uint32_t binSize = r.BinSize;
        put(u"Bin_Size_Q4HcmH4Q", metric ? text::Format(u"%d", binSize) : text::Format(u"%.02lf", binSize * 0.01 * lf));
        put(u"Bottom_Mode", bottomMode);
        put(u"Water_Mode", waterMode);
        put(u"Blank_Q4HcmH4Q", blankText);
        put(u"Bottom_Pings", u"2");
        put(u"Start_Time", RecordText(r.StartTime));
        put(u"End_Time", RecordText(r.EndTime));
        put(u"Subsection", u"NO");
        // From here on the values are those of the configuration passed in, not the row's own, so
        // they repeat in every transect's block.
        putStored(u"DS_Used", settings.depthSounder);
        putScaled(u"ADCP_Depth", settings.transducerDepth, lf);
        putScaled(u"BT_Err_Vel_Threshold_Q4HmK8ZsH4Q", settings.btErrorThreshold, vf);
        putScaled(u"WT_Err_Vel_Threshold_Q4HmK8ZsH4Q", settings.wtErrorThreshold, vf);
        putScaled(u"BT_Up_Vel_Threshold_Q4HmK8ZsH4Q", settings.btUpThreshold, vf);
        putScaled(u"WT_Up_Vel_Threshold_Q4HmK8ZsH4Q", settings.wtUpThreshold, vf);
        putStored(u"Shore_Pings", settings.shorePings);
        // The configuration key itself serves as the element name here, so renaming the key would
        // also change the summary's format.
        putStored(keys::kCrossAreaType, settings.crossAreaType);
        putStored(u"Discharge_Top_Method", settings.topMethod);
        putStored(u"Discharge_Bot_Method", settings.bottomMethod);
        putStored(u"Power_Coeff", settings.powerCoefficient);
        putStored(u"Use_3_Beam_BT", settings.threeBeamBT);
        putStored(u"Use_3_Beam_WT", settings.threeBeamWT);
        put(u"Locked", u"");
    }
    return document;
}

SSummarySave SaveSummaryDocument(const xml::Document& document, std::u16string_view devicePath) {
    const SSaveResult saved = SaveDocument(document, devicePath);
    // A default result stands for success. A failure carries false and a finished sentence,
    // because this function has no window to show it in.
    if (saved) return {};
    return {false, saved.Told(text::Format(u"Attempt to save summary XML file %s failed with error = %d.", devicePath,
                                           saved.error))};
}

bool CheckSummaryPath(const PageResources& resources, Handle32 window, std::u16string_view path,
                      std::u16string_view caption) {
    // True comes back only when every question that was asked got a yes and the folder is there.
    // The folder is dealt with before the file, so the question about replacing comes up only once
    // the folder exists.
    if (path.empty()) return false;
    // The second button is the default, so pressing Enter without reading declines and leaves an
    // existing file alone.
    const uint32_t question = ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2;
    const std::u16string_view folder = FolderOf(path);
    // Any result but IDYES counts as a refusal, including a box that could not be shown.
    if (IsRootFolder(folder) && ui::MessageBox(window, kRootQuestion, caption, question) != ui::IDYES)
        return false;
    // The device root is there already; any other folder is made when missing.
    if (!folder.empty() && !CreateFolderPath(resources, window, folder)) {
        // The failure is told here, so the caller can return false without a message of its own.
        ui::MessageBox(window, u"CreateDirectory() failed.", u"Storage Error", ui::MB_OK);
        return false;
    }
    if (FileExists(path) && ui::MessageBox(window, text::Format(kReplaceQuestion, path), caption, question) != ui::IDYES)
        return false;
    return true;
}

bool WriteSummaryTo(std::u16string_view chosen, const PageResources& resources, Handle32 window,
                    IPageCommand& owner, HistoryRecords records, const S_UNITS& units, IADCP_V1* codec) {
    // An empty choice ends here, before the extension step could turn it into something that looks
    // like a path.
    if (chosen.empty()) return false;
    // The completed path is used from here on, so the question about replacing concerns the very
    // file that is written.
    const std::u16string path = WithXmlExtension(chosen);
    if (!CheckSummaryPath(resources, window, path)) return false;
    // A null codec or an owner without messages is no obstacle: the instrument values then stay at
    // their defaults.
    const SSummaryInstrument instrument = NewestSummaryEnsemble(owner, codec);
    IUnknown* configuration = nullptr;
    owner.GetSetupXMLDoc(&configuration);
    const SSummarySettings settings = ReadSummarySettings(ConfigXml::FromObject(configuration));
    const auto document = BuildSummaryDocument(records, units, settings, instrument);
    const SSummarySave saved = SaveSummaryDocument(*document, path);
    // A failed save is reported but does not return yet, so the catch-up below runs in either
    // case.
    if (!saved) ui::MessageBox(window, saved.message, kSaveCaption, ui::MB_OK | ui::MB_ICONSTOP);
    // A transect's configuration copy that a full card kept from its end is written with the
    // measurement's next save: this one.
    CatchUpCopy(ConfigXml::FromObject(configuration).Document());
    // This tells only whether the summary was saved; the outcome of the catch-up is not part of
    // it.
    return bool(saved);
}

}  // namespace velmora::pages
