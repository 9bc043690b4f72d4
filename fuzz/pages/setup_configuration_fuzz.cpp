// Fuzzes the Setup page's reading of a measurement configuration the operator loads (any bytes in
// the file), in both builds, and the Change Settings dialog opened on what it read. A file that does
// not load leaves the configuration in use as it was; a loaded one sends the data to the file's own
// folder and makes no file or folder anywhere else; saved and loaded again it reads the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/xml/xml_helpers.h"
#include "pages/toolkit/setup/change_settings_model.h"
#include "pages/toolkit/setup/setup_model.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/fake_owner.h"

namespace pages = velmora::pages;
namespace fsys = std::filesystem;
using velmora::fuzz::Require;

namespace {

constexpr char16_t kFile[] = u"\\My Documents\\Survey\\River_003w.xml";
constexpr char16_t kCopy[] = u"\\My Documents\\Survey\\River_009w.xml";
constexpr char16_t kFolder[] = u"\\My Documents\\Survey";
constexpr char16_t kInUse[] = u"<Configuration><Recording><Filename_Prefix>InUse_</Filename_Prefix></Recording></Configuration>";

const pages::PageResources& Resources() {
    static const pages::PageResources resources([] {
        auto module = velmora::ui::ResourceModule::Register(u"SetupConfigurationFuzz");
        pages::AddSetupPageResources(*module);
        return module;
    }());
    return resources;
}

struct Loaded {
    bool loaded = false;
    pages::SSetupSettings settings;
    bool lowNoise = false;
};

// The folder the page last told the other pages to record to (none: empty).
std::u16string FolderBroadcast(const pages::fixture::FakeOwner& owner) {
    std::u16string folder;
    for (const auto& call : owner.Calls())
        if (call.name == u"SetFolderPath") folder = call.text;
    return folder;
}

Loaded Load(pages::fixture::FakeOwner& owner, std::u16string_view path, bool wizardMenuOnly) {
    pages::CSetupModel model(Resources(), wizardMenuOnly);
    model.SetOwner(&owner, &owner, 0);
    model.SetStorageCheck([](std::u16string_view) { return 1; });
    Loaded out;
    out.loaded = model.LoadXML(path);
    out.settings = model.Settings();
    out.lowNoise = model.LowNoise();
    if (!out.loaded) return out;

    // The operator's next step: Change Settings on what was read, Default ticked, Accept.
    S_UNITS units{};
    InitDefaultUnits(&units);
    model.Values(units, false);
    model.Values(units, true);
    if (const auto fields = model.ChangeSettingsFields(units)) {
        pages::CChangeSettingsModel dialog(Resources(), *fields, pages::ChangeSettingsUnitsOf(units), model.Limits(),
                                           model.LowNoise());
        dialog.OnInitDialog();
        namespace ids = pages::change_settings;
        for (uint32_t control : {ids::kIdcCellSize, ids::kIdcTransducerDepth, ids::kIdcMaxDepth, ids::kIdcMaxVelocity,
                                 ids::kIdcCells, ids::kIdcEdgeEnsembles, ids::kIdcMagneticVariation})
            dialog.Text(control);
        dialog.CellSizeText();
        dialog.OnDefault(true, dialog.Fields());
        dialog.Validate(false);
    }
    return out;
}

// The entries below the scratch root's "My Documents" folder.
size_t EntriesBelow(const fsys::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fsys::recursive_directory_iterator(folder, ec); !ec && it != fsys::recursive_directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// Field by field, the page's numbers bit by bit (a value read as NaN is the same NaN again); the
// structure's padding is no setting. The instrument settings come from whole numbers of commands.
bool SameSettings(const pages::SSetupSettings& a, const pages::SSetupSettings& b) {
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.cellSize, b.cellSize) && same(a.transducerDepth, b.transducerDepth) && same(a.maxDepth, b.maxDepth) &&
           same(a.maxVelocity, b.maxVelocity) && same(a.magneticVariation, b.magneticVariation) &&
           a.cells == b.cells && a.shorePings == b.shorePings && a.instrument == b.instrument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool wizardMenuOnly = data[0] & 1;
    const auto& root = velmora::fuzz::ScratchRoot();
    std::error_code ec;
    fsys::remove_all(root / "My Documents", ec);
    velmora::fuzz::WriteScratchFile("My Documents/Survey/River_003w.xml", velmora::fuzz::Bytes(data + 1, size - 1));
    velmora::ui::ScriptedMessageBoxes boxes;

    pages::fixture::FakeOwner owner;
    owner.document->Load(kInUse);
    const std::u16string before = owner.document->Xml();
    const Loaded first = Load(owner, kFile, wizardMenuOnly);
    Require(EntriesBelow(root / "My Documents") == 2, "a file or folder was made beside the configuration");
    if (!first.loaded) {
        Require(owner.document->Xml() == before, "a file that did not load changed the configuration in use");
        return 0;
    }
    const std::u16string told = FolderBroadcast(owner);
    Require(told.empty() || told == std::u16string(kFolder) + u"\\", "the data go elsewhere than the file's folder");
    const auto folder = pages::ConfigXml(owner.document).Text(u"Recording", u"Output_Directory");
    Require(!folder || folder->empty() || *folder == std::u16string(kFolder) + u"\\", "the output folder is another");

    Require(pages::SaveXML(kCopy, owner.document) == 1, "the configuration is not saved");
    pages::fixture::FakeOwner again;
    const Loaded second = Load(again, kCopy, wizardMenuOnly);
    Require(second.loaded, "a saved configuration does not load");
    Require(SameSettings(first.settings, second.settings) && first.lowNoise == second.lowNoise,
            "a saved configuration reads other settings");
    return 0;
}
