/*
 * Carries the site record into the measurement configuration document and back, and loads or saves
 * that document. Loading puts the factory default or a picked file into the document and resets
 * the record before ReadConfiguration copies the keys over it; a text or number whose key is
 * missing then keeps the value it had. WriteConfiguration goes the other way under the document's
 * lock, then makes the folder and saves the file. Tables of section, key and member pointer drive
 * most of the reading, while writing uses a table for the texts only. Reading also edits the
 * document, because the next measurement number is put back into it.
 */
#include "pages/station/wizard/wizard_config.h"

#include <algorithm>
#include <cmath>

#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/measurement/measurement_config.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "framework/configxml/config_keys.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

using namespace keys;

// The texts that travel between the record and the document as they are.
struct STextKey {
    std::u16string_view section, key;
    std::u16string S_WIZARD_DATA::*field;
};
// Both directions loop over this table: ReadConfiguration takes each text that is present and
// WriteConfiguration sets every one, empty texts included. A row added here is therefore read and
// written without further code.
const STextKey kTextKeys[] = {
    {kSite, kAgency, &S_WIZARD_DATA::Agency},
    {kSite, kCountry, &S_WIZARD_DATA::Country},
    {kSite, kState, &S_WIZARD_DATA::State},
    {kSite, kCounty, &S_WIZARD_DATA::County},
    {kSite, kDistrict, &S_WIZARD_DATA::District},
    {kSite, kHydrologicUnit, &S_WIZARD_DATA::HydrologicUnit},
    {kSite, kParty, &S_WIZARD_DATA::Party},
    {kLocation, kLocationNumber, &S_WIZARD_DATA::StationNumber},
    {kLocation, kLocationName, &S_WIZARD_DATA::StationName},
    {kLocation, kLocationDescription, &S_WIZARD_DATA::LocationDescription},
    {kAdcpMeasurement, kBoatMotorUsed, &S_WIZARD_DATA::BoatMotorUsed},
    {kHistory, kCreateDate, &S_WIZARD_DATA::MeasurementDate},
    {kHistory, kCreateUser, &S_WIZARD_DATA::CreateUser},
    {kAdcp, kMeterNumber, &S_WIZARD_DATA::MeterNumber},
};

// A key whose value lands in a float field. The member pointer lets one table row name the field
// of any record, so ReadNumber needs no branch for each key.
struct SNumberKey {
    std::u16string_view section, key;
    float S_WIZARD_DATA::*field;
};
struct SIntegerKey {
    std::u16string_view section, key;
    int32_t S_WIZARD_DATA::*field;
};

// The integer and number tables from here on serve reading only. WriteConfiguration names the same
// keys one by one with their own formats, so a new row here needs a matching line there or its
// value is not written back.
const SIntegerKey kSiteIntegers[] = {
    {kSiteConfiguration, kMeasurementType, &S_WIZARD_DATA::MeasurementType},
    {kSiteConfiguration, kMaxNmbMeasurements, &S_WIZARD_DATA::MaxNmbMeasurements},
};
const SNumberKey kSiteNumbers[] = {
    {kSiteConfiguration, kInitialPoint, &S_WIZARD_DATA::InitialPoint},
    {kSiteConfiguration, kLeftEdgeDistance, &S_WIZARD_DATA::LeftEdgeDistance},
    {kSiteConfiguration, kRightEdgeDistance, &S_WIZARD_DATA::RightEdgeDistance},
    {kSiteConfiguration, kLeftDistance, &S_WIZARD_DATA::LeftDistance},
    {kSiteConfiguration, kRightDistance, &S_WIZARD_DATA::RightDistance},
    {kSiteConfiguration, kSpacingDistance, &S_WIZARD_DATA::SpacingDistance},
    {kSiteConfiguration, kStnStageRatedQ, &S_WIZARD_DATA::StationRatedQ},
    {kSiteConfiguration, kMeasurementAngle, &S_WIZARD_DATA::MeasurementAngle},
};
const SIntegerKey kDischargeIntegers[] = {
    {kDischarge, kSectionSampleTime, &S_WIZARD_DATA::SectionSampleTime},
    {kDischarge, kNmbPingsPercent, &S_WIZARD_DATA::MinPingPercent},
    {kDischarge, kPingPerSample, &S_WIZARD_DATA::PingPerSample},
    {kDischarge, kShorePingsAvg, &S_WIZARD_DATA::ShorePingsAvg},
    {kDischarge, kCutTopBins, &S_WIZARD_DATA::CutTopBins},
    {kDischarge, kCutBinsAboveSidelobe, &S_WIZARD_DATA::CutBinsAboveSidelobe},
    {kDischarge, kRiverLeftEdgeType, &S_WIZARD_DATA::LeftEdgeType},
    {kDischarge, kRiverRightEdgeType, &S_WIZARD_DATA::RightEdgeType},
};
const SNumberKey kDischargeNumbers[] = {
    {kDischarge, kLeftEdgeSlopeCoeff, &S_WIZARD_DATA::LeftEdgeCoeff},
    {kDischarge, kRightEdgeSlopeCoeff, &S_WIZARD_DATA::RightEdgeCoeff},
};

// The key decides whether the field changes: with no number under it the record keeps its default
// or earlier value. In data.*k.field the member access k.field binds first, so the pointer taken
// from the row is applied to the record.
void ReadNumber(const ConfigXml& config, S_WIZARD_DATA& data, const SNumberKey& k) {
    if (const auto value = config.Number(k.section, k.key)) data.*k.field = static_cast<float>(*value);
}
void ReadInteger(const ConfigXml& config, S_WIZARD_DATA& data, const SIntegerKey& k) {
    if (const auto value = config.Integer(k.section, k.key)) data.*k.field = *value;
}
// Looks only in the site configuration section. The text must be exactly "YES" to give 1; any
// other text that is present, "yes" and "NO" included, gives 0, and a missing key leaves the field
// alone.
void ReadYes(const ConfigXml& config, std::u16string_view key, int32_t& field) {
    if (const auto value = config.Text(kSiteConfiguration, key)) field = *value == u"YES" ? 1 : 0;
}

// Three decimals are all the document keeps of such a value: 1.23456 is written as "1.235" and
// reads back as 1.235.
std::u16string Fixed3(double value) { return text::Format(u"%.03lf", value); }

// The instrument settings the record holds; a setting no list holds reads as 0, the water mode as
// the record has it.
config::SInstrumentSettings InstrumentSettingsOf(const S_WIZARD_DATA& data) {
    config::SInstrumentSettings settings;
    settings.lowNoise = data.LowNoise == 1;
    return settings;
}

// The document's output folder with its prefix gives the configuration's folder and file name,
// the measurement number and the next free number (steps 4 to 6 of reading).
void ReadRecording(ConfigXml& config, S_WIZARD_DATA& data, bool setFileName) {
    // The number the next measurement's files take, as the start takes it: never below 0.
    const int32_t n = std::max<int32_t>(0, config.Integer(kRecording, kNextTransectNumber).value_or(0));
    // ConfigFile holds just the output folder for now; its file name is added below once the
    // prefix is accepted. A missing or refused folder leaves it empty, which selects
    // kDefaultProjectFolder. Without setFileName the path the caller stored stays and supplies the
    // folder.
    if (setFileName)
        data.ConfigFile = SafeDevicePath(config.Text(kRecording, kOutputDirectory).value_or(u"")).value_or(u"");
    // A prefix that is not a plain name counts as missing.
    const auto prefixText = config.Text(kRecording, kFilenamePrefix);
    const auto safePrefix = prefixText ? SafeFilePrefix(*prefixText) : std::nullopt;
    // Without a usable prefix there are no file names to search for, so MeasurementNumber and the
    // document's next number stay as they are.
    if (!safePrefix) return;
    const std::u16string& prefix = *safePrefix;
    const std::u16string folder =
        data.ConfigFile.empty() ? std::u16string(kDefaultProjectFolder) : std::u16string(FolderOf(data.ConfigFile));
    // With no output folder and the prefix "Creek" this gives "\My Documents\Project
    // Files\Creek.xml". A prefix that already holds a dot is taken as a full file name and gets no
    // extension.
    if (setFileName) {
        data.ConfigFile = folder + u"\\" + prefix;
        if (prefix.find(u'.') == std::u16string::npos) data.ConfigFile += u".xml";
    }
    // The measurement number is the one its files, its notes and its summary carry: the first from
    // n that the start finds free.
    const int32_t next = ChooseMeasurementNumber(folder, prefix, n).number;
    // The record and the document get the same number. WriteConfiguration later parses
    // MeasurementNumber back into this key, so a number the operator has changed in between wins
    // over the one found here.
    data.MeasurementNumber = text::Format(u"%d", next);
    config.SetText(kRecording, kNextTransectNumber, text::Format(u"%d", next));
}

}  // namespace

// Only SIUnits depends on the units; every other field keeps the record's own initial value. The
// comparison is exact, so a factor that is merely close to 1 counts as not SI.
S_WIZARD_DATA NewWizardData(const S_UNITS& units) {
    S_WIZARD_DATA data;
    const float factor = units.Units[eUNIT_LENGTH].Factor;
    data.SIUnits = factor == 1.0f ? 1 : 0;
    return data;
}

// The default record d supplies the starting values, so they are defined in one place, the record
// type. Fields not named here, such as StationNumber, Party and MagneticVariation, keep their
// values until a key replaces them. ConfigFile is also left alone; the two loaders deal with it
// themselves.
void ResetWizardData(S_WIZARD_DATA& data) {
    const S_WIZARD_DATA d;
    data.Agency = data.Country = data.State = data.County = data.District = data.HydrologicUnit = u"";
    data.MaxNmbMeasurements = d.MaxNmbMeasurements;
    data.NumberOfCells = d.NumberOfCells;
    data.ShorePingsAvg = d.ShorePingsAvg;
    data.CutTopBins = d.CutTopBins;
    data.CutBinsAboveSidelobe = d.CutBinsAboveSidelobe;
    data.SectionSampleTime = d.SectionSampleTime;
    data.PingPerSample = d.PingPerSample;
    data.MinPingPercent = d.MinPingPercent;
    data.InitialPoint = data.LeftEdgeDistance = data.RightEdgeDistance = 0.0f;
    data.LeftDistance = data.RightDistance = 0.0f;
    data.MeasurementType = data.FlowTypeRead = data.FlowType = 0;
    data.SpacingDistance = d.SpacingDistance;
    data.CellSize = d.CellSize;
    data.TransducerDepth = d.TransducerDepth;
    data.MaxStreamDepth = d.MaxStreamDepth;
    data.MaxStreamVelocity = d.MaxStreamVelocity;
    data.MeasurementAngle = 0.0f;
    data.IPOnLeftBank = 1;
    data.NewConfiguration = 0;
}

// The checks run from cheap to costly: the leading backslash, then the separators and drive or
// device colons, then each folder name, and last whether the device path maps at all. The path
// comes back unchanged, not normalised.
std::optional<std::u16string> SafeDevicePath(std::u16string_view path) {
    if (path.empty() || path.front() != u'\\') return std::nullopt;
    if (path.find(u'/') != std::u16string_view::npos || path.find(u':') != std::u16string_view::npos)
        return std::nullopt;
    // Walks the path one name at a time. For "\a\.." the pieces are "", "a" and "..", and the last
    // one refuses it. Whole names are compared, so "a..b" passes. The min turns npos into the
    // path's end, and start then steps past the size, which ends the loop.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(u'\\', start), path.size());
        if (path.substr(start, end - start) == u"..") return std::nullopt;
        start = end + 1;
    }
    if (!fs::MapDevicePath(path)) return std::nullopt;
    return std::u16string(path);
}

// The two dot names are refused as a whole, while dots inside a longer name are allowed. A zero
// character is refused too, since it could cut the name short where text is handled as
// zero-terminated. An empty prefix passes and stays empty.
std::optional<std::u16string> SafeFilePrefix(std::u16string_view prefix) {
    if (prefix == u"." || prefix == u"..") return std::nullopt;
    for (char16_t c : prefix)
        if (c == u'\\' || c == u'/' || c == u':' || c == 0) return std::nullopt;
    return std::u16string(prefix);
}

// Holds the document's lock for the whole read, so that the values belong together and the new
// measurement number goes in under the same lock. Callers set the record's starting values first,
// because most keys only replace what is there.
void ReadConfiguration(ConfigXml& config, S_WIZARD_DATA& data, bool setFileName) {
    const auto lock = config.Lock();
    // 1. The offsets.
    for (const SNumberKey& k : {SNumberKey{kOffsets, kTransducerDepth, &S_WIZARD_DATA::TransducerDepth},
                                SNumberKey{kOffsets, kMaxStreamDepth, &S_WIZARD_DATA::MaxStreamDepth},
                                SNumberKey{kOffsets, kMaxStreamVelocity, &S_WIZARD_DATA::MaxStreamVelocity},
                                SNumberKey{kOffsets, kMagneticVariation, &S_WIZARD_DATA::MagneticVariation}})
        ReadNumber(config, data, k);
    // 2. The cells from the command lists (0 when no list holds them); 3. the water mode from
    // "Commands" only, kept as it was when there is none.
    const config::SInstrumentSettings instrument = config::ReadInstrumentSettings(config, InstrumentSettingsOf(data));
    // Unlike the keyed values, the cell size and count are always overwritten, so the values from
    // ResetWizardData do not survive this step. The low-noise mode was handed in through
    // InstrumentSettingsOf and comes back unchanged when the commands do not name it.
    data.CellSize = static_cast<float>(instrument.cellSize);
    data.NumberOfCells = instrument.cells;
    data.LowNoise = instrument.lowNoise ? 1 : 0;
    // 4.-6. The recording names.
    ReadRecording(config, data, setFileName);
    // 7. Texts and the site's keys.
    for (const STextKey& k : kTextKeys)
        if (auto value = config.Text(k.section, k.key)) data.*k.field = std::move(*value);
    ReadYes(config, kSIUnits, data.SIUnits);
    ReadYes(config, kIPOnLeftBank, data.IPOnLeftBank);
    for (const SNumberKey& k : kSiteNumbers) ReadNumber(config, data, k);
    for (const SIntegerKey& k : kSiteIntegers) ReadInteger(config, data, k);
    if (auto stage = config.Text(kSiteConfiguration, kStationStage)) data.StationStage = std::move(*stage);
    for (const SIntegerKey& k : kDischargeIntegers) ReadInteger(config, data, k);
    for (const SNumberKey& k : kDischargeNumbers) ReadNumber(config, data, k);
    // 8. The extrapolation.
    const int32_t top = config.Integer(kDischarge, kTopDischargeEstimate).value_or(0);
    const int32_t bottom = config.Integer(kDischarge, kBottomDischargeEstimate).value_or(0);
    // Only two pairs have a meaning: top 3 with bottom 2 gives 3, and 2 with 2 gives 2. Any other
    // pair, missing keys included, gives 0. WriteConfiguration applies the same mapping in
    // reverse.
    data.FlowType = top == 3 && bottom == 2 ? 3 : top == 2 && bottom == 2 ? 2 : 0;
    data.FlowTypeRead = data.FlowType;
    // 9. The first note with CR LF line breaks (a note the program wrote keeps its CR LF: no CR is
    // doubled).
    if (const auto note = config.Text(kNotes, u"Note_0")) data.FirstNote = NoteWithCrLf(*note);
}

bool WriteConfiguration(ConfigXml& config, const S_WIZARD_DATA& data, const PageResources& resources,
                        Handle32 owner) {
    {
        // The lock lasts only for this block. Making the folder, saving and the message box come
        // after it, so the lock is not held while a dialog waits for the operator.
        const auto lock = config.Lock();
        // 1. Texts.
        for (const STextKey& k : kTextKeys) config.SetText(k.section, k.key, data.*k.field);
        // 2. The site.
        const auto yes = [](int32_t v) { return v ? u"YES" : u"NO"; };
        config.SetText(kSiteConfiguration, kSIUnits, yes(data.SIUnits));
        config.SetText(kSiteConfiguration, kIPOnLeftBank, yes(data.IPOnLeftBank));
        const auto site = [&](std::u16string_view key, float value) {
            config.SetText(kSiteConfiguration, key, Fixed3(value));
        };
        site(kInitialPoint, data.InitialPoint);
        site(kLeftEdgeDistance, data.LeftEdgeDistance);
        site(kLeftDistance, data.LeftDistance);
        site(kRightEdgeDistance, data.RightEdgeDistance);
        site(kRightDistance, data.RightDistance);
        config.SetText(kSiteConfiguration, kMeasurementType, text::Format(u"%d", data.MeasurementType));
        site(kSpacingDistance, data.SpacingDistance);
        config.SetText(kSiteConfiguration, kMaxNmbMeasurements, text::Format(u"%d", data.MaxNmbMeasurements));
        config.SetText(kSiteConfiguration, kStationStage, data.StationStage);
        site(kStnStageRatedQ, data.StationRatedQ);
        site(kMeasurementAngle, data.MeasurementAngle);
        // 3.
        config.SetText(kOffsets, kMagneticVariation, Fixed3(data.MagneticVariation));
        // Each edge coefficient is written twice, here and as a slope coefficient under the
        // discharge section; reading takes the second one. Both carry two decimals, so 0.3535
        // comes back as about 0.35.
        config.SetText(kLeftEdgeCoefficient, kEncoding, text::Format(u"%.02lf", double(data.LeftEdgeCoeff)));
        config.SetText(kRightEdgeCoefficient, kEncoding, text::Format(u"%.02lf", double(data.RightEdgeCoeff)));
        // 4.
        // The next measurement takes the number the operator gave (or the first free one after it).
        config.SetText(kRecording, kNextTransectNumber,
                       text::Format(u"%d", std::max<int32_t>(0, text::ToInt32(data.MeasurementNumber))));
        // 5. The cells, in centimetres, and with them the water mode (step 11).
        const config::SInstrumentSettings instrument{.cellSize = static_cast<double>(data.CellSize),
                                                     .cells = data.NumberOfCells,
                                                     .lowNoise = data.LowNoise == 1};
        config.SetText(kAdcpSettings, kBlankingDistance, u"3");
        config.SetText(kAdcpSettings, kDepthCellSize,
                       text::Format(u"%d", config::kCellSize.toNumber(instrument.cellSize)));
        config.SetText(kAdcpSettings, kNmbDepthCells, text::Format(u"%d", data.NumberOfCells));
        config::WriteInstrumentCommands(
            config, config::InstrumentCommands(instrument, [](const auto& row) { return row.wizard; }));
        // 6.
        config.SetText(kAdcpSettings, kAdcpDepth, Fixed3(data.TransducerDepth));
        // The same depth as the line above, in the offsets section. ReadConfiguration takes the
        // transducer depth from this key, so the two must be written together.
        config.SetText(kOffsets, kTransducerDepth, Fixed3(data.TransducerDepth));
        config.SetText(kOffsets, kMaxStreamVelocity, Fixed3(data.MaxStreamVelocity));
        // 7. The recording names from the file's path.
        const std::u16string_view name = FileNameOf(data.ConfigFile);
        const size_t dot = name.rfind(u'.');
        // The last dot ends the prefix: "\My Documents\Project Files\Creek.xml" gives the prefix
        // "Creek" and, below, the folder "\My Documents\Project Files\". A name without a dot
        // gives an empty prefix.
        config.SetText(kRecording, kFilenamePrefix,
                       dot == std::u16string_view::npos ? std::u16string_view() : name.substr(0, dot));
        const size_t slash = data.ConfigFile.rfind(u'\\');
        // The closing backslash stays on the folder, which marks the whole text as a folder when
        // ReadRecording passes it to FolderOf. A path with no backslash gives an empty text.
        config.SetText(kRecording, kOutputDirectory,
                       slash == std::u16string::npos ? std::u16string() : data.ConfigFile.substr(0, slash + 1));
        // 8. 9. The sampling and the extrapolation.
        const auto integer = [&](std::u16string_view key, int32_t value) {
            config.SetText(kDischarge, key, text::Format(u"%d", value));
        };
        integer(kSectionSampleTime, data.SectionSampleTime);
        integer(kNmbPingsPercent, data.MinPingPercent);
        integer(kPingPerSample, data.PingPerSample);
        integer(kShorePingsAvg, data.ShorePingsAvg);
        integer(kCutBinsAboveSidelobe, data.CutBinsAboveSidelobe);
        integer(kCutTopBins, data.CutTopBins);
        config.SetText(kDischarge, kLeftEdgeSlopeCoeff, text::Format(u"%.02lf", double(data.LeftEdgeCoeff)));
        config.SetText(kDischarge, kRightEdgeSlopeCoeff, text::Format(u"%.02lf", double(data.RightEdgeCoeff)));
        integer(kRiverLeftEdgeType, data.LeftEdgeType);
        integer(kRiverRightEdgeType, data.RightEdgeType);
        // Splits the flow type into the two estimates that reading combines: 3 becomes top 3 and
        // bottom 2, 2 becomes 2 and 2, and everything else 0 and 0.
        const int32_t top = data.FlowType == 3 ? 3 : data.FlowType == 2 ? 2 : 0;
        const int32_t bottom = data.FlowType == 3 || data.FlowType == 2 ? 2 : 0;
        integer(kTopDischargeEstimate, top);
        integer(kBottomDischargeEstimate, bottom);
        // 10.
        config.SetText(kOffsets, kMaxStreamDepth, Fixed3(data.MaxStreamDepth));
    }
    // 12. The operator commits: the folder is made, then the file written.
    if (data.ConfigFile.empty()) return false;
    // From here on a false return means that nothing was saved, yet the document in memory already
    // holds the new values. The folder has to exist before the file can be written into it.
    const std::u16string_view folder = FolderOf(data.ConfigFile);
    if (!folder.empty() && !CreateFolderPath(resources, owner, folder)) return false;
    // With no document to save, a failed result is made up, so this case reaches the operator
    // through the same message as a failed write.
    const SSaveResult saved =
        config.Document() ? SaveDocument(*config.Document(), data.ConfigFile) : SSaveResult{false, 0, {}};
    if (saved) return true;
    ui::MessageBox(owner, saved.Told(u"Save() Failed on " + data.ConfigFile),
                   resources.String(wizard_strings::kIdsError), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
}

// The record is reset before the factory default is loaded, so a false return for a setup file
// without one leaves a reset record. The path passed as true to ReadConfiguration makes ConfigFile
// come from the default's own folder and prefix.
bool LoadFactoryConfiguration(ConfigXml& config, S_WIZARD_DATA& data, const std::optional<std::u16string>& setupPath) {
    if (!setupPath) return false;
    ResetWizardData(data);
    if (!LoadFactoryDefault(config, *setupPath)) return false;
    ReadConfiguration(config, data, true);
    return true;
}

bool LoadPickedConfiguration(ConfigXml& config, S_WIZARD_DATA& data, std::u16string_view path,
                             const PageResources& resources, Handle32 owner) {
    // The load comes before any change to the record, which is what keeps the record intact when
    // the file cannot be read. If the loader gives no reason, the message shows the path instead.
    if (const xml::Result loaded = config.LoadFile(path); !loaded) {
        const std::u16string why = loaded.message.empty() ? std::u16string(path) : loaded.message;
        ui::MessageBox(owner, text::Format(resources.String(wizard_strings::kIdsLoadFailed), why),
                       resources.String(wizard_strings::kIdsError), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    ResetWizardData(data);
    // Has to be set before the read: with setFileName false, ReadRecording looks for the next free
    // measurement number in the folder of this path.
    data.ConfigFile = path;
    ReadConfiguration(config, data, false);
    return true;
}

}  // namespace velmora::pages::station
