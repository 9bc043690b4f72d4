// The files a section-by-section measurement's summary is written to: the summary file
// ("<prefix>Sum_000.xml": the site block and one block per station), and the export, a CSV file
// and beside it an XML file of the same base name that names the style sheet
// "VrtDischargeSummary.XSL", copied beside it from the program's folder, so that a browser shows
// the export as a readable discharge summary.
//
// Values are written in the display units. The sums leave out the bad stations (no average
// velocity) as the Summary page does, so the files and the page agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/codec/codec_interfaces.h"
#include "pages/station/records/wizard_data.h"
#include "pages/station/summary/summary_model.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/xml/xml.h"

namespace velmora::pages::station {

inline constexpr std::u16string_view kStyleSheetName = u"VrtDischargeSummary.XSL";

// What an ensemble's fixed leader tells the export: firmware version and revision and the low byte
// of the system configuration; all 0 when there is none.
struct FixedLeaderBytes {
    uint8_t version = 0, revision = 0, configuration = 0;
};
// Bytes 2, 3 and 4 of the fixed leader of the owner's raw ensemble n - 1 (n the count of its
// results), decoded with the codec.
FixedLeaderBytes NewestFixedLeader(IPageCommand& owner, IADCP_V1* codec);

// Bytes 2, 3 and 4 of the fixed leader of the first ensemble of a measurement's raw data file (a
// device path), decoded with the codec: what the instrument that made the measurement says of
// itself. Nothing when the file holds no ensemble the codec reads.
std::optional<FixedLeaderBytes> MeasurementFixedLeader(std::u16string_view rawDataFile, IADCP_V1* codec);

// The instrument's frequency in Hz: 2 MHz for firmware 30.xx to 39.xx, else from the low three bits
// of the configuration byte; 0 for code 7, which names no frequency.
double SystemFrequency(const FixedLeaderBytes& leader);
// "%d.%02d" of the firmware's version and revision.
std::u16string FirmwareText(const FixedLeaderBytes& leader);

// A program's version as its file version reads: "%d.%02d" of major and minor when build and
// revision are 0, else "%d.%02d.%02d.%02d" of the four.
std::u16string ModuleVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);

// The time part of a station's start time (the text after the date, whatever the year's digits).
std::u16string StartTimeOf(std::u16string_view startTime);

// A text field of the CSV file as a spreadsheet reads it safely, whichever separator it splits
// lines at: quoted (with doubled quotes) when it holds a comma, a semicolon, a tab, a quote, a line
// break or a leading or trailing blank; and wherever a cell may begin inside it (its start, and
// behind a comma, a semicolon, a tab or a line break) a formula start = + - @ (past blanks and
// quotes), and a leading tab or carriage return, made harmless by an apostrophe in front (then
// always quoted).
std::u16string CsvText(std::u16string_view text);

// The site record the files of a measurement's rows write: the site's, with the number and the
// first note of the measurement the rows are of, as its own configuration copy (the first row's)
// gives them, live or replayed: the number its files carry (in their names, by the prefix the copy
// gives; else its Current_Transect_Number) and its first note (line breaks as CR LF; none when it
// has no note). What the copy cannot give (no rows, no copy, a damaged one) stays the site's.
S_WIZARD_DATA SiteOfMeasurement(SummaryRecords records, S_WIZARD_DATA site);

// The summary file's document.
std::shared_ptr<xml::Document> BuildSummaryFile(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site);
// The export's CSV text: UTF-8 behind a byte-order mark, every line ended by CR LF.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
std::string BuildExportCsv(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site);
// The export's XML document.
std::shared_ptr<xml::Document> BuildExportXml(SummaryRecords records, const S_UNITS& units, const S_WIZARD_DATA& site,
                                              const FixedLeaderBytes& leader, std::u16string_view softwareVersion);

// The first free default name folder + prefix + "Sum_" + "%03d" + extension (".xml" or ".csv"),
// counting from `first` (the page's proposal counts from 0) the way every number choice counts
// (FirstFreeNumber): a name whose file is missing or empty. An export's name also needs its XML
// twin free, so that the export never takes a saved summary's name.
std::u16string DefaultSummaryName(std::u16string_view folder, std::u16string_view prefix, std::u16string_view extension,
                                  int32_t first = 0);

// The export's names from the path the operator chose: base and CSV path (".csv" in any case
// taken off for the base, else added for the CSV).
struct ExportNames {
    std::u16string base, csv, xml;
};
ExportNames ExportNamesOf(std::u16string_view chosen);

// Writes the export: base + ".csv", then base + ".xml", then the style sheet from programFolder
// beside them (when the program has one), each file whole. Nothing is written when the XML name
// holds a file that is not an export (a saved summary), nor when the storage has no room for the
// three files. A failure gives the message to show, with the system's reason.
struct ExportInput {
    SummaryRecords records;
    const S_UNITS& units;
    const S_WIZARD_DATA& site;
    FixedLeaderBytes leader;
    std::u16string softwareVersion;
    std::filesystem::path programFolder;
};
struct FileOutcome {
    bool ok = true;
    std::u16string message, caption;
    uint32_t icon = 0;  // ui::MB_ICON*
    explicit operator bool() const { return ok; }
};
FileOutcome ExportSummary(std::u16string_view base, const ExportInput& input);

// Saves the summary file at a device path; "Save Error" ("Storage Error") with the file and the system's
// reason when it fails.
FileOutcome SaveSummaryFile(std::u16string_view path, SummaryRecords records, const S_UNITS& units,
                            const S_WIZARD_DATA& site);

}  // namespace velmora::pages::station
