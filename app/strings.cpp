/*
 * Keeps the program's texts in one shared resource module, looked up by id. The module is filled
 * with the English table on first use, and a language table loaded later writes its texts over the
 * same ids. An id that the language table leaves out therefore keeps its English text.
 */
#include "app/strings.h"

#include <utility>

#include "platform/text/language.h"
#include "platform/text/text.h"
#include "platform/ui/resources.h"

namespace velmora::app {

namespace {

// An id declared in the header needs a row here, or String gives an empty text for it until a
// language table supplies one.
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
    {kIdsNoMeasurementForNote, u"There is no measurement to add a note to.\nA note goes into the measurement under way, "
                               u"or into the one ended last until the next one's starting edge: tap 'Start' on the "
                               u"Measurement page to begin one."},
    {kIdsNoMeasurementToAbort, u"There is no measurement under way to abort."},
    {kIdsNoteMeasurement, u"Measurement Number: %d"},
};

}  // namespace

std::shared_ptr<ui::ResourceModule> ProgramResources() {
    // The static is initialized once, even when threads race to the first call, and the lambda
    // sets every English text before the module is returned to a caller.
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"Velmora");
        for (const auto& [id, text] : kEnglish) m->SetString(id, std::u16string(text));
        return m;
    }();
    return module;
}

std::u16string String(uint32_t id) { return ProgramResources()->StringOr(id, u""); }

// Texts fetched through String before this call are copies and stay as they were, so load the
// table before the texts are used. The count covers the entries set here, and 0 means nothing was
// replaced.
int LoadLanguageTable(const std::filesystem::path& programFolder, int primaryLanguage) {
    auto module = ProgramResources();
    int taken = 0;
    for (auto& [id, value] : text::ReadLanguageTable(programFolder, primaryLanguage)) {
        module->SetString(id, std::move(value));
        ++taken;
    }
    return taken;
}

}  // namespace velmora::app
