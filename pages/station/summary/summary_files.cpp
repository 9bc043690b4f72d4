#include "pages/station/summary/summary_files.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "framework/configxml/config_keys.h"
#include "link/recordfiles/recordfiles_interfaces.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/history/summary_file.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

namespace {

constexpr std::u16string_view kSumBlock = u"Velmora_Section_by_Section_Summary";
constexpr std::u16string_view kExportBlock = u"Dunmere_II_Section_by_Section_Summary";
// How many ensembles at the start of a raw data file are tried for the instrument's fixed leader.
constexpr int kLeaderTries = 16;

// Everything the three files derive alike from the records, the units and the site.
struct Figures {
    double L = 1.0, V = 1.0, D = 1.0;
    SummarySums sums;
    double totalQ = 0.0, width = 0.0, area = 0.0, meanVelocity = 0.0, stage = 0.0, ratedQ = 0.0;
    std::u16string beginShore = u"Unknown";
    bool metric = true;
};

Figures FiguresOf(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site) {
    Figures f;
    f.L = units.Units[eUNIT_LENGTH].Factor;
    f.V = units.Units[eUNIT_VELOCITY].Factor;
    f.D = units.Units[eUNIT_DISCHARGE].Factor;
    f.metric = f.L == 1.0;
    f.sums = SumStations(records);
    f.totalQ = f.sums.q * f.D;
    const double left = site.LeftEdgeDistance, right = site.RightEdgeDistance;
    f.width = f.L * (site.IPOnLeftBank != 0 ? right - left : left - right);
    f.area = f.sums.area * f.L * f.L;
    const double mean = f.area != 0.0 ? f.totalQ / f.area : 0.0;
    f.meanVelocity = std::isfinite(mean) ? mean : 0.0;
    f.stage = f.L * text::ToDouble(site.StationStage);
    f.ratedQ = double{site.StationRatedQ} * f.D;
    if (!records.empty()) f.beginShore = records[0]->BeginLeft != 0 ? u"LEFT" : u"RIGHT";
    return f;
}

struct Edge {
    std::u16string_view text;
    double coefficient;
};
Edge EdgeOf(int32_t type, float configured, bool exportFile) {
    switch (type) {
        case 0: return {u"USGS/ISO", 1.0};
        case 1: return {u"TRIANGLE", 0.35};
        case 2: return {u"SQUARE", 0.91};
        case 3: return {u"COEFFICIENT", configured};
        default: return {exportFile ? u"Unknown" : u"", 0.0};
    }
}

// The values of one station as the files write them.
struct StationFigures {
    double q, percent, seconds, good, velocity, cv, distance, depth, width, area, angle;
    std::u16string start;
};
StationFigures StationOf(const S_HISTORY_RECORD& r, const Figures& f) {
    StationFigures s{};
    s.q = r.MeasuredQ * f.D;
    s.percent = IsGoodStation(r) && f.sums.q != 0.0 ? r.MeasuredQ / f.sums.q * 100.0 : 0.0;
    s.start = StartTimeOf(RecordText(r.StartTime));
    s.seconds = r.TimeTraveled;
    const uint32_t total = r.TotalEnsembles, lost = r.LostEnsembles, bad = r.BadEnsembles;
    s.good = total != 0 ? (static_cast<double>(total) - lost - bad) / total * 100.0 : 0.0;
    // "No value" stays the marker it is in every unit system.
    s.velocity = r.AvgVelocity == kNoValue ? kNoValue : r.AvgVelocity * f.V;
    s.cv = r.VelocityCV;
    s.distance = r.DistanceTraveled * f.L;
    s.depth = r.MaxDepth * f.L;
    s.width = r.StationWidth * f.L;
    s.area = r.TotalArea * f.L * f.L;
    s.angle = r.FlowAngleCF;
    return s;
}

std::u16string F(std::u16string_view format, double value) { return text::Format(format, value); }
// A value that may be none: the files say "BAD" where the page does, never the marker's number.
std::u16string V(std::u16string_view format, double value) {
    return value == kNoValue ? std::u16string(kBadText) : F(format, value);
}

// A child element with a text, appended last.
xml::Node AppendTextElement(xml::Document& document, xml::Node parent, std::u16string_view name,
                            std::u16string_view value) {
    xml::Node element = document.CreateElement(name);
    if (!element || !parent) return {};
    element.SetText(value);
    return parent.AppendChild(element);
}

}  // namespace

FixedLeaderBytes NewestFixedLeader(IPageCommand& owner, IADCP_V1* codec) {
    const SSummaryInstrument instrument = NewestSummaryEnsemble(owner, codec);
    return {instrument.fixedLeader[2], instrument.fixedLeader[3], instrument.fixedLeader[4]};
}

std::optional<FixedLeaderBytes> MeasurementFixedLeader(std::u16string_view rawDataFile, IADCP_V1* codec) {
    if (!codec || rawDataFile.empty()) return std::nullopt;
    com::ComPtr<IADCPFile> reader;
    if (FAILED(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader)) || !reader) return std::nullopt;
    const std::u16string path(rawDataFile);
    reader->Open(path.c_str());
    std::optional<FixedLeaderBytes> found;
    // The first ensemble the codec reads with its fixed leader; a damaged one before it is passed.
    for (int tries = 0; tries < kLeaderTries && !found; ++tries) {
        int32_t count = 0;
        uint8_t* data = nullptr;
        reader->Read(&count, &data);
        com::TaskMem<uint8_t> ensemble(data);
        if (count <= 0 || !data) break;
        if (codec->SetData(static_cast<uint32_t>(count), data) != S_OK) continue;
        uint32_t size = 0;
        uint8_t* leader = nullptr;
        const HRESULT hr = codec->GetData(&size, &leader, eFixedLeader);
        com::TaskMem<uint8_t> owned(leader);
        if (SUCCEEDED(hr) && leader && size >= 5) found = FixedLeaderBytes{leader[2], leader[3], leader[4]};
    }
    reader->Close();
    return found;
}

double SystemFrequency(const FixedLeaderBytes& leader) {
    const double v = leader.version + leader.revision * 0.01;
    if (v > 30.0 && v < 40.0) return 2000000.0;
    static constexpr double kFrequencies[8] = {76800, 153600, 307200, 614400, 1228800, 2457600, 38400, 0};
    return kFrequencies[leader.configuration & 7];
}

std::u16string FirmwareText(const FixedLeaderBytes& leader) {
    return text::Format(u"%d.%02d", int{leader.version}, int{leader.revision});
}

std::u16string ModuleVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
    if (build == 0 && revision == 0) return text::Format(u"%d.%02d", major & 0xFFFF, minor & 0xFFFF);
    return text::Format(u"%d.%02d.%02d.%02d", major & 0xFFFF, minor & 0xFFFF, build & 0xFFFF, revision & 0xFFFF);
}

std::u16string StartTimeOf(std::u16string_view startTime) {
    const size_t blank = startTime.find(u' ');
    return std::u16string(blank == std::u16string_view::npos ? startTime : startTime.substr(blank + 1));
}

namespace {

bool IsFormulaStart(char16_t c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@'; }

// Whether a spreadsheet may start a cell at position `at` of a field with a formula: the text from
// there, past blanks and quotes, begins with = + - or @.
bool FormulaAt(std::u16string_view field, size_t at) {
    while (at < field.size() && (field[at] == u' ' || field[at] == u'"')) ++at;
    return at < field.size() && IsFormulaStart(field[at]);
}

}  // namespace

std::u16string CsvText(std::u16string_view text) {
    // Where a cell may begin inside the field: at its start, and behind a comma, a semicolon, a tab
    // or a line break, which a spreadsheet that splits lines at commas, semicolons or tabs without
    // regard to quotes, or ignores the quotes of a field that does not open the line, takes for the
    // start of a cell. A formula there gets an apostrophe in front, as does a tab or carriage return
    // at the very start.
    std::u16string field;
    bool disarmed = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool cellStart =
            i == 0 || std::u16string_view(u",;\t\r\n").find(text[i - 1]) != std::u16string_view::npos;
        const bool leadingControl = i == 0 && !text.empty() && (text[0] == u'\t' || text[0] == u'\r');
        if (cellStart && (FormulaAt(text, i) || leadingControl)) {
            field += u'\'';
            disarmed = true;
        }
        if (i < text.size()) field += text[i];
    }
    // Quoted when it holds a separator (a comma, or the semicolon or tab other spreadsheets split
    // at), a quote or a line break, or starts or ends with a blank.
    const bool quote = disarmed || field.find_first_of(u",;\t\"\r\n") != std::u16string::npos ||
                       (!field.empty() && (field.front() == u' ' || field.back() == u' '));
    if (!quote) return field;
    std::u16string quoted = u"\"";
    for (char16_t c : field) {
        if (c == u'"') quoted += u'"';
        quoted += c;
    }
    return quoted + u"\"";
}

namespace {

// One value of the site block: its element name, its text, and for the CSV file its label and
// whether it is an operator's text (written as a safe field).
struct SiteValue {
    std::u16string_view name;
    std::u16string value;
    bool operatorText = false;
    std::u16string_view csvLabel = {};  // the element name when empty
};

// The site block's values in the order the three files write them, up to "Cell_Size".
std::vector<SiteValue> SiteValues(SummaryRecords records, const Figures& f, const S_WIZARD_DATA& site,
                                  bool exportFile) {
    const Edge right = EdgeOf(site.RightEdgeType, site.RightEdgeCoeff, exportFile);
    const Edge left = EdgeOf(site.LeftEdgeType, site.LeftEdgeCoeff, exportFile);
    return {
        {u"Location", site.StationName, true},
        {u"Date", site.MeasurementDate, true},
        {u"Party", site.Party, true},
        {u"Units_of_Measure", f.metric ? u"SI" : u"English", false, f.metric ? u"Units of Measure" : u"Units"},
        {u"Meas_No", site.MeasurementNumber, true},
        {u"Total_Q", F(u"%.3lf", f.totalQ)},
        {u"Est_Uncertainty", F(u"%.3lf", f.sums.uncertainty)},
        {u"Meas_Width", F(u"%.3lf", f.width)},
        {u"Meas_Area", F(u"%.3lf", f.area)},
        {u"Mean_Vel", F(u"%.3lf", f.meanVelocity), false, u"Mean_Vel (Total_Q / Meas_Area)"},
        {u"Meas_Angle", F(u"%.3lf", site.MeasurementAngle)},
        {u"Stage", F(u"%.3lf", f.stage)},
        {u"Rated_Q", F(u"%.3lf", f.ratedQ)},
        {u"Begin_Shore", f.beginShore},
        {u"No_Stations", text::Format(u"%d", static_cast<int>(records.size()))},
        {u"R_Edge_Type", std::u16string(right.text)},
        {u"R_Edge_Coeff", F(u"%.3f", right.coefficient)},
        {u"L_Edge_Type", std::u16string(left.text)},
        {u"L_Edge_Coeff", F(u"%.3f", left.coefficient)},
        {u"ADCP_Serial_No", site.MeterNumber, true},
        {u"ADCP_Depth", F(u"%.3f", f.L * site.TransducerDepth)},
        {u"No_Cells", text::Format(u"%d", site.NumberOfCells)},
        {u"Cell_Size", F(u"%.2lf", f.L * site.CellSize)},
    };
}

// One station's elements; the export writes the CV with three decimals and the velocity adjusted
// by the measurement angle's cosine after it.
std::vector<std::pair<std::u16string_view, std::u16string>> StationValues(const StationFigures& s, bool exportFile,
                                                                          double angleCosine) {
    std::vector<std::pair<std::u16string_view, std::u16string>> values = {
        {u"Stn_Q", F(u"%.3lf", s.q)},
        {u"Percent_Tot", F(u"%.2lf", s.percent)},
        {u"Start_T", s.start},
        {u"Meas_T", F(u"%.2lf", s.seconds)},
        {u"Percent_Good", F(u"%.2lf", s.good)},
        {u"Avg_V", V(u"%.3lf", s.velocity)},
        {u"CV", V(exportFile ? u"%.3lf" : u"%.2lf", s.cv)}};
    if (exportFile)
        values.emplace_back(u"Adj_Avg_V", V(u"%.3lf", s.velocity == kNoValue ? kNoValue : s.velocity * angleCosine));
    for (const auto& [name, value] : {std::pair{u"Dist", s.distance}, std::pair{u"Depth", s.depth},
                                      std::pair{u"Width", s.width}, std::pair{u"Area", s.area},
                                      std::pair{u"Ang_Cf", s.angle}})
        values.emplace_back(name, F(u"%.3lf", value));
    return values;
}

}  // namespace

S_WIZARD_DATA SiteOfMeasurement(SummaryRecords records, S_WIZARD_DATA site) {
    if (records.empty()) return site;
    ConfigXml copy(xml::Document::Create());
    const std::u16string path(RecordText(records.front()->ConfigFile));
    if (path.empty() || !copy.LoadFile(path)) return site;
    if (const auto named = MeasurementCopyOf(path, copy.Text(keys::kRecording, keys::kFilenamePrefix)))
        site.MeasurementNumber = text::Format(u"%d", named->number);
    else if (const auto current = copy.Integer(keys::kRecording, keys::kCurrentTransectNumber);
             current && *current >= 0)
        site.MeasurementNumber = text::Format(u"%d", *current);
    const Notes notes = ReadNotes(copy.Document());
    site.FirstNote = notes.entries.empty() ? std::u16string() : NoteWithCrLf(notes.entries.front().text);
    return site;
}

std::shared_ptr<xml::Document> BuildSummaryFile(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site) {
    auto document = xml::Document::Create();
    document->AppendChild(document->CreateElement(u"Summary"));
    ConfigXml summary(document);
    const Figures f = FiguresOf(records, units, site);
    for (const SiteValue& v : SiteValues(records, f, site, false)) summary.SetText(kSumBlock, v.name, v.value);
    if (!records.empty()) {
        summary.SetText(kSumBlock, u"RawFileName", RecordText(records[0]->RawDataFile));
        summary.SetText(kSumBlock, u"ConfigFileName", RecordText(records[0]->ConfigFile));
    }
    for (const S_HISTORY_RECORD* record : records) {
        const std::u16string block = u"Station_" + std::u16string(RecordText(record->Name));
        for (const auto& [name, value] : StationValues(StationOf(*record, f), false, 1.0))
            summary.SetText(block, name, value);
    }
    return document;
}

std::string BuildExportCsv(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site) {
    const Figures f = FiguresOf(records, units, site);
    std::u16string out;
    const auto line = [&](std::u16string_view text) { out.append(text).append(u"\r\n"); };
    // "Label, text", the text as a safe field; a quoted field follows the comma directly, as
    // spreadsheets read a quoted field only from its first character.
    const auto textLine = [&](std::u16string_view label, std::u16string_view value) {
        const std::u16string field = CsvText(value);
        line(std::u16string(label) + (field.starts_with(u'"') ? u"," : u", ") + field);
    };
    line(u"Velmora_Section_by_Section Summary");
    for (const SiteValue& v : SiteValues(records, f, site, true)) {
        const std::u16string_view label = v.csvLabel.empty() ? v.name : v.csvLabel;
        if (v.operatorText) textLine(label, v.value);
        else line(std::u16string(label) + u", " + v.value);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const S_HISTORY_RECORD& r = *records[i];
        if (i == 0) {
            textLine(u"RawFileName ", RecordText(r.RawDataFile));
            textLine(u"ConfigFileName ", RecordText(r.ConfigFile));
            line(u"Name, Stn_Q, %_Tot, Start_T, Meas_T, %_Good, Avg_V, CV, Dist, Depth, Width, Area, Ang_Cf");
        }
        const StationFigures s = StationOf(r, f);
        const std::u16string name = CsvText(u"Station_" + std::u16string(RecordText(r.Name)));
        line(name + text::Format(u", %.3lf, %.2lf, ", s.q, s.percent) + CsvText(s.start) +
             text::Format(u", %.2lf, %.2lf, ", s.seconds, s.good) + V(u"%.3lf", s.velocity) + u", " +
             V(u"%.3lf", s.cv) +
             text::Format(u", %.3lf, %.3lf, %.3lf, %.3lf, %.3lf", s.distance, s.depth, s.width, s.area, s.angle));
    }
    // UTF-8 behind a byte-order mark, by which spreadsheets know it: every character the operator
    // typed opens as it was typed.
    return std::string(kUtf8ByteOrderMark) + text::ToUtf8(out);
}

std::shared_ptr<xml::Document> BuildExportXml(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site,
                                              const FixedLeaderBytes& leader, std::u16string_view softwareVersion) {
    auto document = xml::Document::Create();
    xml::Document& d = *document;
    d.AppendChild(d.CreateProcessingInstruction(u"xml", u"version='1.0'"));
    // The style sheet lies beside the export, so the reference is relative to it.
    d.AppendChild(d.CreateProcessingInstruction(u"xml-stylesheet",
                                                u"type=\"text/xsl\" href=\"" + std::u16string(kStyleSheetName) + u"\""));
    xml::Node root = d.AppendChild(d.CreateElement(u"XmlRoot"));
    xml::Node summary = root.AppendChild(d.CreateElement(u"Summary"));
    xml::Node block = summary.AppendChild(d.CreateElement(kExportBlock));
    const Figures f = FiguresOf(records, units, site);
    const auto put = [&](std::u16string_view name, std::u16string_view value) { AppendTextElement(d, block, name, value); };
    for (const SiteValue& v : SiteValues(records, f, site, true)) put(v.name, v.value);
    put(u"Firmware_Version", FirmwareText(leader));
    put(u"Software_Version", softwareVersion);
    put(u"System_Frequency", F(u"%0.1lf", SystemFrequency(leader) * 0.000001));
    put(u"Comments", site.FirstNote);
    const double angle = std::cos(site.MeasurementAngle * 3.14159265358979323846 / 180.0);
    for (size_t i = 0; i < records.size(); ++i) {
        const S_HISTORY_RECORD& r = *records[i];
        if (i == 0) {
            put(u"RawFileName", FileNameOf(RecordText(r.RawDataFile)));
            put(u"ConfigFileName", FileNameOf(RecordText(r.ConfigFile)));
        }
        xml::Node station = summary.AppendChild(d.CreateElement(u"Station"));
        station.SetAttribute(u"id", text::Format(u"%d", static_cast<int>(i + 1)));
        for (const auto& [name, value] : StationValues(StationOf(r, f), true, angle))
            AppendTextElement(d, station, name, value);
    }
    return document;
}

std::u16string DefaultSummaryName(std::u16string_view folder, std::u16string_view prefix, std::u16string_view extension,
                                  int32_t first) {
    const bool exportName = extension != u".xml";
    const auto base = [&](int32_t n) {
        return std::u16string(folder) + std::u16string(prefix) + text::Format(u"Sum_%03d", n);
    };
    const int32_t n = FirstFreeNumber(first, [&](int32_t number) {
        return FileHasData(base(number) + std::u16string(extension)) ||
               (exportName && FileHasData(base(number) + u".xml"));
    });
    return base(n) + std::u16string(extension);
}

ExportNames ExportNamesOf(std::u16string_view chosen) {
    ExportNames names;
    const bool csv = chosen.size() >= 4 && text::ToLower(chosen.substr(chosen.size() - 4)) == u".csv";
    names.base = std::u16string(csv ? chosen.substr(0, chosen.size() - 4) : chosen);
    names.csv = names.base + u".csv";
    names.xml = names.base + u".xml";
    return names;
}

namespace {

// Whether a device path holds an XML file that is not an export (a saved summary, say).
bool HoldsOtherXml(std::u16string_view path) {
    if (!FileExists(path)) return false;
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped) return true;
    auto document = xml::Document::Create();
    if (!document->LoadFile(mapped.path)) return true;
    const xml::Node root = document->DocumentElement();
    return !root || root.Name() != u"XmlRoot";
}

// The style sheet the export names, to be copied beside it: the program's, and where it goes.
// Nothing to copy when the program has none, the export has no folder, or the one beside it is
// the same already (a card with little room left is not asked for it again).
struct StyleSheetCopy {
    std::u16string devicePath;
    std::filesystem::path target;
    std::string bytes;
};
std::optional<StyleSheetCopy> StyleSheetFor(const std::filesystem::path& programFolder, std::u16string_view base) {
    const std::u16string_view folder = FolderOf(base);
    if (folder.empty() && base.find(u'\\') == std::u16string_view::npos) return std::nullopt;
    StyleSheetCopy copy{std::u16string(folder) + u"\\" + std::u16string(kStyleSheetName), {}, {}};
    const fs::MappedPath target = fs::MapDevicePath(copy.devicePath);
    if (!target) return std::nullopt;
    copy.target = target.path;
    const auto source = fs::ReadFile(programFolder / text::ToUtf8(kStyleSheetName));
    if (!source || fs::ReadFile(copy.target) == source) return std::nullopt;
    copy.bytes = *source;
    return copy;
}

}  // namespace

FileOutcome ExportSummary(std::u16string_view base, const ExportInput& input) {
    constexpr std::u16string_view kCaption = u"Export Summary CSV File";
    const ExportNames names = ExportNamesOf(std::u16string(base) + u".csv");
    if (base.empty()) return {false, u"", u"", 0};
    if (HoldsOtherXml(names.xml))
        return {false, text::Format(u"%s holds another XML file, which the export does not replace.", names.xml),
                std::u16string(kCaption), ui::MB_ICONEXCLAMATION};
    const std::string csv = BuildExportCsv(input.records, input.units, input.site);
    const auto document = BuildExportXml(input.records, input.units, input.site, input.leader, input.softwareVersion);
    const auto styleSheet = StyleSheetFor(input.programFolder, base);

    const fs::MappedPath csvPath = fs::MapDevicePath(names.csv);
    const auto csvNotWritten = [&](int code) {
        return FileOutcome{
            false,
            fs::WithErrorText(
                text::Format(u"Attempt to save summary CSV file %s failed with error = %d.", names.csv, code), code),
            std::u16string(kCaption), ui::MB_ICONEXCLAMATION};
    };
    if (!csvPath) return csvNotWritten(EINVAL);
    // The export is written whole or not at all: storage without room for its three files gets none
    // of them, and the operator hears why. Each file is written whole (a temporary file renamed over
    // it), so a write that fails all the same leaves no file cut short.
    const uint64_t needed =
        csv.size() + text::ToUtf8(document->Xml()).size() + (styleSheet ? styleSheet->bytes.size() : 0);
    if (const auto room = fs::FreeSpace(csvPath.path.parent_path()); room && *room < needed)
        return csvNotWritten(ENOSPC);
    errno = 0;
    if (!fs::WriteFileAtomic(csvPath.path, csv)) return csvNotWritten(errno);
    if (const SSaveResult saved = SaveDocument(*document, names.xml); !saved)
        return {false, saved.Told(u"Cannot Save File=" + names.xml), u"Error", ui::MB_ICONSTOP};
    // The style sheet last, once there is an export to show: without it the export does not open
    // as a discharge summary, which the operator is told.
    errno = 0;
    if (styleSheet && !fs::WriteFileAtomic(styleSheet->target, styleSheet->bytes))
        return {false,
                fs::WithErrorText(
                    text::Format(u"The style sheet %s could not be copied beside the export.", styleSheet->devicePath),
                    errno),
                std::u16string(kCaption), ui::MB_ICONEXCLAMATION};
    return {};
}

FileOutcome SaveSummaryFile(std::u16string_view path, SummaryRecords records, const S_UNITS& units,
                            const S_WIZARD_DATA& site) {
    if (path.empty()) return {false, u"", u"", 0};
    const auto document = BuildSummaryFile(records, units, site);
    // What failed and why, under the words the operator knows this failure by.
    if (const SSaveResult saved = SaveDocument(*document, path); !saved)
        return {false, saved.Told(text::Format(u"Save Error\nThe summary file %s could not be saved.", path)),
                u"Storage Error", ui::MB_ICONSTOP};
    return {};
}

}  // namespace velmora::pages::station
