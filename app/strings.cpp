#include "app/strings.h"

#include <cstdlib>
#include <utility>


#include "app/text_files.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/resources.h"

namespace velmora::app {

namespace {

constexpr std::pair<uint32_t, std::u16string_view> kEnglish[] = {
    {kIdsAppTitle, u"Velmora"},
    {kIdsUnableToInitialize, u"Velmora was unable to initialize."},
    {kIdsWindowClass, u"Velmora"},
    {kIdsSectionTitle, u"Velmora Vrt"},
    {kIdsSectionProject, u"SectionbySection"},
    {kIdsNoConfigText, u"Load a config file or select 'Factory Default' from the Configuration File menu."},
    {kIdsNoConfigCaption, u"No Configuration file loaded!"},
    {kIdsReconnectQuestion, u"Do you really want to establish a new link?"},
    {kIdsReconnectCaption, u"Re-Connect Bluetooth"},
    {kIdsAbortQuestion, u"Do you really want to abort this Measurement?"},
    {kIdsAbortMeasurement, u"Abort Measurement"},
    {kIdsPortNumberRange, u"Serial port number must be greater than %d and less than %d!"},
    {kIdsError, u"Error"},
    {kIdsLinkFailed, u"BlueTooth Communications Failed!!\nCheck BlueTooth Settings."},
    {kIdsSerialError, u"Serial Communications Error"},
    {kIdsDescriptionsTooBig, u"File \"%s\" is too big to read in all the descriptions!"},
    {kIdsNoteNotSaved, u"The note was added to the measurement but not saved to a file:\n%s"},
    {kIdsNotesCaption, u"Notes"},
    {kIdsPortOpen, u"The instrument's port %s is open."},
    {kIdsPortNotOpened, u"%s could not be opened."},
};

// ISO 639 language codes and the primary language numbers of the system's locale ids.
constexpr std::pair<std::string_view, int> kLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24},
    {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"ur", 32},
    {"id", 33}, {"uk", 34}, {"be", 35}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"fa", 41},
    {"vi", 42},
};

constexpr int kEnglishLanguage = 9;

}  // namespace

std::shared_ptr<ui::ResourceModule> ProgramResources() {
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"Velmora");
        for (const auto& [id, text] : kEnglish) m->SetString(id, std::u16string(text));
        return m;
    }();
    return module;
}

std::u16string String(uint32_t id) { return ProgramResources()->StringOr(id, u""); }

int PrimaryLanguageOf(std::string_view locale) {
    const auto end = locale.find_first_of("_.@-");
    const std::string_view code = locale.substr(0, end);
    for (const auto& [name, number] : kLanguages)
        if (code == name) return number;
    return 0;
}

std::string UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

int LoadLanguageTable(const std::filesystem::path& programFolder, int primaryLanguage) {
    if (primaryLanguage <= 0 || primaryLanguage == kEnglishLanguage || programFolder.empty() ||
        !programFolder.is_absolute())
        return 0;
    std::string bytes;
    const auto file = programFolder / ("KV_Language_" + std::to_string(primaryLanguage) + ".txt");
    if (fs::ReadWholeFile(file, kLanguageTableLimit, bytes) != fs::ReadStatus::Ok) return 0;
    auto module = ProgramResources();
    int taken = 0;
    for (auto& [id, text] : ParseLanguageTable(bytes)) {
        module->SetString(id, std::move(text));
        ++taken;
    }
    return taken;
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : self.parent_path();
}

}  // namespace velmora::app
