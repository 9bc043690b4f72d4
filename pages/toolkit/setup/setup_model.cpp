#include "pages/toolkit/setup/setup_model.h"

#include "framework/include/errors.h"

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/measurement/measurement_config.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

constexpr std::u16string_view kFactoryDefaultName = u"FACTORY-DEFAULT_";
constexpr double kBytesPerMegabyte = 1048576.0;

// A Recording key as it was before a save, to be put back when the save fails.
struct KeptKey {
    std::u16string_view key;
    std::optional<std::u16string> text;
};

// Puts a key back as it was: its old text, or no key when there was none.
void Restore(ConfigXml& config, const KeptKey& kept) {
    if (kept.text) {
        config.SetText(keys::kRecording, kept.key, *kept.text);
        return;
    }
    const auto lock = config.Lock();
    if (!config.Document()) return;
    for (xml::Node section : config.Document()->FirstChild().Children()) {
        if (section.Name() != keys::kRecording) continue;
        for (const xml::Node& key : section.Children())
            if (key.Name() == kept.key) section.RemoveChild(key);
    }
}

}  // namespace

std::u16string PrefixOfConfigName(std::u16string_view path) {
    std::u16string_view name = FileNameOf(path);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) name = name.substr(0, dot);
    if (const size_t cut = name.rfind(u'_'); cut != std::u16string_view::npos && cut > 0) name = name.substr(0, cut + 1);
    return std::u16string(name);
}

CSetupModel::CSetupModel(PageResources resources, bool wizardMenuOnly)
    : m_resources(std::move(resources)),
      // The page's failure caption for a folder it cannot make is "Error" where the toolkit's is
      // "Storage Error".
      m_folderCaptions(ui::ResourceModule::Find(m_resources.ModuleHandle()),
                       {{kStorageErrorCaption, m_resources.Id(setup_strings::kIdsError)}}),
      m_wizardMenuOnly(wizardMenuOnly) {
    m_fileLabel.text = m_resources.String(setup_strings::kIdsNoFileLoaded);
}

void CSetupModel::SetOwner(IPageCommand* owner, const void* sender, Handle32 window) {
    m_pOwner = owner;
    m_sender = sender;
    m_window = window;
}

// --- Talking to the owner and the operator -----------------------------------------------------

ConfigXml CSetupModel::Document() const {
    IUnknown* document = nullptr;
    if (!m_pOwner || FAILED(m_pOwner->GetSetupXMLDoc(&document))) return ConfigXml();
    return ConfigXml::FromObject(document);
}

void CSetupModel::BroadcastFolder(std::u16string_view folder) const {
    // The data folder is a store from the moment it is chosen: once its card goes away, nothing a
    // measurement makes is written into the bare folder the card leaves.
    if (const fs::MappedPath mapped = fs::MapDevicePath(folder)) fs::NoteStore(mapped.path);
    const std::u16string text = std::u16string(folder) + u"\\";
    Broadcast(kSetFolderPath, static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)), PageData(text.c_str()));
}

void CSetupModel::TellSettingsChanged(bool withDepth) const {
    // The page shows the file and the settings first (a file the operator loaded or saved has been
    // remembered for the next start by now).
    if (m_show) m_show();
    Broadcast(kSettingsChanged);
    Broadcast(kNumberOfCells, sizeof(int32_t), static_cast<PageValue>(m_settings.cells));
    if (withDepth) Broadcast(kMaxStreamDepthChanged, sizeof(float), PageData(&m_settings.maxDepth));
}

int CSetupModel::Ask(std::u16string_view text, uint32_t captionId, uint32_t type) const {
    return ui::MessageBox(m_window, text, m_resources.String(captionId), type);
}

void CSetupModel::Tell(std::u16string_view text, uint32_t captionId, uint32_t type) const {
    ui::MessageBox(m_window, text, m_resources.String(captionId), type);
}

void CSetupModel::SetConfigPath(std::u16string path) {
    std::lock_guard lock(m_pathLock);
    m_szConfigPath = std::move(path);
}

void CSetupModel::SetLastConfigPath(std::u16string path) {
    std::lock_guard lock(m_pathLock);
    m_lastConfigPath = std::move(path);
}

std::u16string CSetupModel::ConfigPath() const {
    std::lock_guard lock(m_pathLock);
    return m_szConfigPath;
}

std::u16string CSetupModel::LastConfigPath() const {
    std::lock_guard lock(m_pathLock);
    return m_lastConfigPath;
}

// --- Reading a configuration --------------------------------------------------------------------

bool CSetupModel::MakeFolder(std::u16string_view folder) {
    if (CreateFolderPath(m_folderCaptions, m_window, folder)) return true;
    Tell(u"CreateDirectory() failed.", setup_strings::kIdsStorageError, ui::MB_OK);
    return false;
}

std::optional<std::u16string> CSetupModel::DataFolder() {
    const std::u16string remembered = ConfigPath();
    std::u16string folder;
    bool asked = false;
    if (m_storageCard) {
        if (remembered.empty()) {
            folder = ProjectFolderIn(m_storageCardPath);
        } else if (remembered.find(m_storageCardPath) != std::u16string::npos) {
            folder = FolderOf(remembered);
        } else {
            asked = true;
            if (m_storageCheck && m_storageCheck(remembered) == 0) return std::nullopt;
            folder = FolderOf(remembered);
        }
    } else {
        folder = remembered.empty() ? ProjectFolderIn(PersonalFolder()) : std::u16string(FolderOf(remembered));
    }
    // A file chosen with Load... in a folder that keeps its files only in memory is warned of
    // wherever it lies, a storage card or not (the check asks nothing of other storage).
    if (!asked && m_askStorage && m_storageCheck && m_storageCheck(folder + u"\\") == 0) return std::nullopt;
    return folder;
}

bool CSetupModel::ReadSettingsFromXml(ConfigXml& config, std::u16string_view path) {
    using namespace keys;
    // 1. The offsets; a missing key leaves its setting as it was.
    const auto number = [&](std::u16string_view section, std::u16string_view key, float& setting) {
        if (const auto value = config.Number(section, key)) setting = static_cast<float>(*value);
    };
    number(kOffsets, kTransducerDepth, m_settings.transducerDepth);
    number(kOffsets, kMaxStreamDepth, m_settings.maxDepth);
    number(kOffsets, kMaxStreamVelocity, m_settings.maxVelocity);
    number(kOffsets, kMagneticVariation, m_settings.magneticVariation);
    if (!m_wizardMenuOnly)
        if (const auto pings = config.Integer(kDischarge, kShorePingsAvg)) m_settings.shorePings = *pings;
    // 2. The cell layout from the command lists.
    const config::SInstrumentSettings instrument = config::ReadInstrumentSettings(config);
    m_settings.instrument = instrument;
    m_settings.cellSize = static_cast<float>(instrument.cellSize);
    m_settings.cells = instrument.cells;
    m_lowNoise = instrument.lowNoise;
    // 3.
    const int32_t next = config.Integer(kRecording, kNextTransectNumber).value_or(0);
    // 4. The recording names from the file's own name. A measurement's configuration copy gives
    // back that measurement: its prefix and its number, so that notes go into the copy itself.
    const auto copy = path.empty() ? std::nullopt : MeasurementCopyOf(path, config.Text(kRecording, kFilenamePrefix));
    if (!m_wizardMenuOnly && !path.empty()) {
        config.SetText(kRecording, kFilenamePrefix, copy ? copy->prefix : PrefixOfConfigName(path));
        config.SetText(kRecording, kOutputDirectory, std::u16string(FolderOf(path)) + u"\\");
    }
    if (copy) config.SetText(kRecording, kCurrentTransectNumber, text::Format(u"%d", copy->number));
    // 5.
    if (m_wizardMenuOnly)
        SetConfigPath(path.empty() ? config.Text(kRecording, kOutputDirectory).value_or(u"") : std::u16string(path));
    // 6.-9. The data folder and the next free number, for a configuration that names its files.
    if (const auto prefix = config.Text(kRecording, kFilenamePrefix)) {
        const auto folder = DataFolder();
        if (!folder) return false;
        if (!MakeFolder(*folder)) return false;
        BroadcastFolder(*folder);
        if (m_wizardMenuOnly)
            Broadcast(kSetFileNamePrefix, static_cast<uint32_t>(prefix->size()), PageData(prefix->c_str()));
        config.SetText(kRecording, kOutputDirectory, *folder + u"\\");
        config.SetText(kRecording, kNextTransectNumber,
                       text::Format(u"%d", NextFreeMeasurementNumber(*folder, *prefix, next,
                                                                      NumberRule::kEitherFileHasData)));
    }
    // 10.
    config.SetText(kVelmora, kVersion, m_productVersion);
    m_refresh = true;
    return true;
}

bool CSetupModel::Loaded(ConfigXml& config, std::u16string_view path, bool fromDialog, NextStart nextStart) {
    SetConfigPath(std::u16string(path));
    if (nextStart == NextStart::kThisFile) SetLastConfigPath(std::u16string(path));
    m_replayInUse = nextStart == NextStart::kUnchanged;
    m_fileLabel = {std::u16string(path), true, true};
    ReadSettingsFromXml(config, path);
    m_loaded = true;
    // Remembered for the next start at once, before the pages take the new settings (Save As).
    if (fromDialog) Execute(kRememberConfiguration);
    if (!fromDialog && m_reloadHook) m_reloadHook(config);
    TellSettingsChanged(true);
    if (fromDialog) Execute(kXmlLoadedFromSetup);
    return true;
}

namespace {

// What went wrong with a file that did not load, as a sentence: where in it for a file that is no
// well-formed XML.
std::u16string WhyNotLoaded(const xml::Result& loaded) {
    std::u16string why = loaded.line > 0 ? text::Format(u"Line %d, column %d: %s.", static_cast<int>(loaded.line),
                                                        static_cast<int>(loaded.column), loaded.reason)
                         : loaded.reason.empty() ? loaded.message
                                                 : loaded.reason + u".";
    if (!why.empty() && why[0] >= u'a' && why[0] <= u'z') why[0] = static_cast<char16_t>(why[0] - u'a' + u'A');
    return why;
}

}  // namespace

bool CSetupModel::LoadXML(std::u16string_view path) {
    ConfigXml config = Document();
    if (!config.Valid()) return false;
    // The folder the operator chose is asked about when it keeps its files only in memory.
    m_askStorage = true;
    const struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_askStorage};
    // The file is read apart and takes the document's place only when it is whole: a file that
    // does not load leaves the configuration in use, and its name, as they were.
    if (const xml::Result loaded = config.LoadFile(path); !loaded) {
        // The file once, then what happened to it.
        Tell(u"LoadXML() Failed on " + std::u16string(path) + u"\n" + WhyNotLoaded(loaded), setup_strings::kIdsError,
             ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    return Loaded(config, path, true);
}

int CSetupModel::LoadLastXML(std::u16string_view path, NextStart nextStart) {
    ConfigXml config = Document();
    if (!config.Valid()) return 0;
    if (const xml::Result loaded = config.LoadFile(path); !loaded) {
        // No box (the start or the replay goes on as if none had been remembered), but the error
        // log says which file went and why: deleted, or damaged while the program was closed.
        ReportError(framework::ErrorReport(0, 0,
                                           text::Format(u"the remembered configuration %s could not be loaded (%s): "
                                                        u"the program goes on without it and no longer remembers it",
                                                        path, WhyNotLoaded(loaded)))
                        .Type(framework::kTypeFile));
        SetConfigPath({});
        if (nextStart == NextStart::kThisFile) SetLastConfigPath({});
        // A replay has put its configuration into the document all the same.
        m_replayInUse = nextStart == NextStart::kUnchanged;
        return 0;
    }
    Loaded(config, path, false, nextStart);
    return 1;
}

void CSetupModel::TakeWizardConfiguration(std::u16string_view path) {
    ConfigXml config = Document();
    if (!config.Valid()) return;
    SetConfigPath(std::u16string(path));
    SetLastConfigPath(std::u16string(path));
    m_replayInUse = false;
    m_fileLabel = {std::u16string(path), true, true};
    ReadSettingsFromXml(config, path);
    m_loaded = true;
    // The site the wizard saved is the one the next start loads, remembered before the pages take
    // its settings.
    Execute(kRememberConfiguration);
}

void CSetupModel::AnnounceWizardConfiguration() const {
    TellSettingsChanged(false);
    Execute(kXmlLoadedFromSetup);
}

bool CSetupModel::LoadFactoryDefaults(std::optional<std::u16string> setupPath) {
    ConfigXml config = Document();
    if (!setupPath || !config.Valid()) return false;
    LoadFactoryDefault(config, *setupPath);
    m_replayInUse = false;
    // The file in use for the next start stays the last one loaded or saved.
    SetConfigPath({});
    ReadSettingsFromXml(config, {});
    m_fileLabel = {m_resources.String(setup_strings::kIdsFactoryDefaultsLoaded), true, false};
    m_loaded = true;
    TellSettingsChanged(true);
    Execute(kXmlLoadedFromSetup);
    return true;
}

// --- Save As --------------------------------------------------------------------------------------

std::u16string CSetupModel::SaveAsProposal() const {
    const std::u16string remembered = ConfigPath();
    return remembered.empty() ? std::u16string(kFactoryDefaultName) : remembered;
}

bool CSetupModel::OnSaveAs(std::u16string_view chosen) {
    using namespace setup_strings;
    if (!m_pOwner || chosen.empty()) return false;
    const std::u16string path = WithXmlExtension(chosen);
    const std::u16string folder(FolderOf(path));
    std::u16string_view name = FileNameOf(path);
    name = name.substr(0, name.rfind(u'.'));
    // A name whose transect files could not be made here is refused before anything is made.
    if (const auto problem = MeasurementFilesProblem(folder, name, kTransectFileEnding)) {
        Tell(*problem, kIdsSaveConfiguration, ui::MB_OK | ui::MB_ICONSTOP);
        return false;
    }
    // A folder that keeps its files only in memory is warned of, a storage card or not (the check
    // asks nothing of other storage).
    if (m_storageCheck && m_storageCheck(path) == 0) return false;
    const uint32_t question = ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2;
    if (IsRootFolder(folder) && Ask(m_resources.String(kIdsRootFolder), kIdsSaveConfiguration,
                                    question) != ui::IDYES)
        return false;
    if (!MakeFolder(folder)) return false;
    if (FileExists(path) && Ask(text::Format(m_resources.String(kIdsReplaceFile), path),
                                kIdsSaveConfiguration, question) != ui::IDYES)
        return false;

    ConfigXml config = Document();
    if (!config.Valid()) return false;
    {
        const auto lock = config.Lock();
        const KeptKey kept[] = {{keys::kOutputDirectory, config.Text(keys::kRecording, keys::kOutputDirectory)},
                                {keys::kFilenamePrefix, config.Text(keys::kRecording, keys::kFilenamePrefix)},
                                {keys::kNextTransectNumber, config.Text(keys::kRecording, keys::kNextTransectNumber)}};
        config.SetText(keys::kRecording, keys::kFilenamePrefix, name);
        config.SetText(keys::kRecording, keys::kOutputDirectory, folder + u"\\");
        config.SetText(keys::kRecording, keys::kNextTransectNumber, u"0");
        const SSaveResult saved = config.Document() ? SaveDocument(*config.Document(), path) : SSaveResult{false, 0, {}};
        if (!saved) {
            for (const KeptKey& k : kept) Restore(config, k);
            Tell(saved.Told(text::Format(m_resources.String(kIdsSaveFailed), path, saved.error)), kIdsSaveConfiguration,
                 ui::MB_OK | ui::MB_ICONSTOP);
            return false;
        }
    }
    SetConfigPath(path);
    SetLastConfigPath(path);
    m_replayInUse = false;
    // Remembered for the next start as soon as it is saved: what the pages do with the new
    // settings may take a while, and a flat battery meanwhile must not lose it.
    Execute(kRememberConfiguration);
    m_loaded = true;
    m_fileLabel = {path, true, true};
    BroadcastFolder(folder);
    TellSettingsChanged(false);
    Execute(kXmlLoadedFromSetup);
    return true;
}

// --- Change Settings and the compass ---------------------------------------------------------------

std::optional<SChangeSettingsFields> CSetupModel::ChangeSettingsFields(const S_UNITS& units) {
    const double length = units.Units[eUNIT_LENGTH].Factor;
    if (length == 0.0) return std::nullopt;
    if (m_limits.maxCells == 0) m_limits.maxCells = kDefaultMaxCells;
    return ChangeSettingsFieldsOf(m_settings, ChangeSettingsUnitsOf(units));
}

void CSetupModel::OnChangeSettings(const SChangeSettingsFields& accepted, bool lowNoise, const S_UNITS& units) {
    const SSetupSettings before = m_settings;
    m_settings = SetupSettingsOf(accepted, ChangeSettingsUnitsOf(units));
    m_lowNoise = lowNoise;
    if (ConfigXml config = Document(); config.Valid()) WriteChangedSettings(config, before, m_settings, lowNoise);
    TellSettingsChanged(true);
    Execute(kXmlLoadedFromSetup);
}

void CSetupModel::OnCompass(bool use) {
    m_compassText = m_resources.String(use ? setup_strings::kIdsCompassUse : setup_strings::kIdsCompassIgnore);
    const PageValue value = use ? 1 : 0;
    Execute(kChangeCompass, 1, value);
    Broadcast(kChangeCompass, 1, value);
    Execute(kClearMemory);
    Broadcast(kClearScreen);
    Execute(kClearHistory);
}

// --- What the window shows ------------------------------------------------------------------------

SSetupValues CSetupModel::Values(const S_UNITS& units, bool current) const {
    using namespace setup_strings;
    const double length = units.Units[eUNIT_LENGTH].Factor;
    const std::u16string depthFormat = current && length != 1.0 ? u"%.02lf " : u"%.03lf ";
    const std::u16string unit = u" [" + std::u16string(RecordText(units.Units[eUNIT_LENGTH].Abbreviation)) + u"]";
    SSetupValues v;
    v.cellSize = text::Format(u"%.02lf ", m_settings.cellSize * length);
    v.transducerDepth = text::Format(depthFormat, m_settings.transducerDepth * length);
    v.maxDepth = text::Format(depthFormat, m_settings.maxDepth * length);
    v.cells = text::Format(u"%d", m_settings.cells);
    v.cellSizeCaption = m_resources.String(kIdsCellSizeCaption) + unit;
    v.transducerDepthCaption = m_resources.String(kIdsTransducerDepthCaption) + unit;
    v.maxDepthCaption = m_resources.String(kIdsMaxDepthCaption) + unit;
    v.cellsCaption = m_resources.String(kIdsCellCountCaption);
    return v;
}

std::optional<std::u16string> CSetupModel::RemainingSpace() const {
    const std::u16string path = ConfigPath();
    const std::u16string_view folder = FolderOf(path);
    const fs::MappedPath mapped = folder.empty() ? fs::MappedPath{fs::DeviceRoot(), {}} : fs::MapDevicePath(folder);
    if (!mapped) return std::nullopt;
    const auto free = fs::FreeSpace(mapped.path);
    if (!free) return std::nullopt;
    return text::Format(u"%.2lf MB", static_cast<double>(*free) / kBytesPerMegabyte);
}

}  // namespace velmora::pages
