// The installer with this build's install hook, registration tool and modules, in a fresh device
// root: an installation that the framework then starts from, a later start that installs only
// when the build changed, and a removal that leaves nothing registered.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"
#include "tools/installer/installer.h"

namespace velmora::installer {
namespace {

namespace fsys = std::filesystem;
using registry::Hive;

const fsys::path kBuild = fsys::path(VELMORA_BIN_DIR).parent_path();

std::string ReadAll(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ProgIDs the shipped setup file registers components under, and the application manager's.
std::vector<std::u16string> ShippedProgIds() {
    std::vector<std::u16string> ids = {u"TAVO_Hub.AppMan"};
    const std::string setup = ReadAll(test::SourceDir() / "config" / "TAVO_CE_Setup.xml");
    const std::regex progId("ProgID=\"([^\"]+)\"");
    for (std::sregex_iterator it(setup.begin(), setup.end(), progId), end; it != end; ++it)
        ids.push_back(text::FromUtf8((*it)[1].str()));
    return ids;
}

bool Resolves(const std::u16string& progId) {
    CLSID clsid{};
    return SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid));
}

// A list of installed files names only entries of the installation folder: a removal by it never
// reaches a file elsewhere, whatever a damaged or planted list says.
TEST(InstalledList, NamesOnlyEntriesOfTheFolder) {
    constexpr char kPlanted[] = "TAVO_Hub\0/../../etc\t\n";  // a zero byte ends the name a file call sees
    const std::string list = "velmora\t/b/bin/velmora\t10\t1.5\n../outside\t/b/x\n.\t\n..\t\nsub/file\t\n\tno name\n\n" +
                             std::string(kPlanted, sizeof kPlanted - 1) + "TAVO_Hub.so\t/b/modules/TAVO_Hub.so\t1\t2.0";
    EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"velmora", "TAVO_Hub.so"}));
}

struct Installer : ::testing::Test {
    test::TestRoot root{false};
    fsys::path folder = root.path() / "Program Files" / "Quellin Instruments" / "Velmora";
    fsys::path output = root.path() / "installer-output.txt";

    int Run(const std::string& arguments) {
        return test::RunCommand(std::string(VELMORA_BIN_DIR) + "/velmora-install " + arguments + " >>'" +
                                output.string() + "' 2>&1");
    }
    std::optional<std::u16string> Schema() {
        return registry::GetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema");
    }
};

TEST_F(Installer, InstallThenTheFrameworkStartsFromItAndRemovalLeavesNothingRegistered) {
    ASSERT_EQ(Run("install"), 0) << ReadAll(output);
    EXPECT_EQ(Schema(), u"\\Program Files\\Quellin Instruments\\Velmora\\");
    EXPECT_TRUE(fsys::is_regular_file(folder / "CE_Configuration.xml"));
    EXPECT_TRUE(fsys::is_symlink(folder / "TAVO_Hub.so"));
    // The summary export copies its style sheet from the program's folder: it lies beside the
    // installed program.
    EXPECT_TRUE(fsys::exists(folder / "Velmora"));
    EXPECT_EQ(ReadAll(folder / "VrtDischargeSummary.XSL"), ReadAll(test::SourceDir() / "config" / "VrtDischargeSummary.XSL"));

    // Every class is registered from the installation folder and its module serves it.
    std::set<std::string> modules;
    for (const auto& clsid : registry::SubKeys(Hive::ClassesRoot, u"CLSID")) {
        const auto module = registry::GetString(Hive::ClassesRoot, u"CLSID\\" + clsid + u"\\InprocServer32");
        ASSERT_TRUE(module) << text::ToUtf8(clsid);
        const fsys::path path(text::ToUtf8(*module));
        EXPECT_EQ(path.parent_path(), folder);
        modules.insert(path.filename().string());
        const auto guid = com::ParseGuid(std::u16string_view(clsid));
        ASSERT_TRUE(guid);
        IClassFactory* factory = nullptr;
        EXPECT_EQ(CoGetClassObject(*guid, 0, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK)
            << path;
        if (factory) factory->Release();
    }
    EXPECT_EQ(modules.size(), 26u);  // every module of the list, the two page modules among them
    for (const auto& id : ShippedProgIds()) EXPECT_TRUE(Resolves(id)) << text::ToUtf8(id);

    // A start of the framework finds its managers and the project's components through the
    // installation, with the configuration where the registry now says it is.
    {
        com::ComPtr<IAppManager> hub;
        ASSERT_EQ(com::CreateInstance(u"TAVO_Hub.AppMan", &hub), S_OK);
        ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
        ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
        std::u16string project = u"Velmora";
        ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
        for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
            IUnknown* manager = nullptr;
            hub->GetManager(static_cast<eCOMPONENT_TYPE>(i), &manager);
            EXPECT_NE(manager, nullptr) << i;
        }
        IUnknown* unknown = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(eErrorManagerBase + eRuntimeManager), &unknown);
        auto runtime = com::ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(unknown));
        ASSERT_TRUE(runtime);
        int count = 0;
        SBehavior* list = nullptr;
        std::u16string any, name = u"Discharge Component";
        runtime->GetBehaviors(any.data(), name.data(), any.data(), &count, &list);
        CoTaskMemFree(list);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(hub->SaveProject(project.data(), TRUE), S_OK);
    }

    ASSERT_EQ(Run("uninstall"), 0) << ReadAll(output);
    for (const auto& id : ShippedProgIds()) EXPECT_FALSE(Resolves(id)) << text::ToUtf8(id);
    EXPECT_TRUE(registry::SubKeys(Hive::ClassesRoot, u"CLSID").empty());
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(folder / "TAVO_Hub.so")));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(folder / "VrtDischargeSummary.XSL")));
    EXPECT_FALSE(fsys::exists(folder / kInstalledList));
    // The configuration files are the operator's: they stay.
    EXPECT_TRUE(fsys::is_regular_file(folder / "CE_Configuration.xml"));
}

// A later start installs only when the build's files changed, or when the registrations are gone.
TEST_F(Installer, ALaterStartInstallsOnlyWhenTheBuildChanged) {
    // A build tree of its own whose files are the real build's, so that one of them can change.
    test::TempDir tree;
    const fsys::path build = tree.path();
    fsys::create_directories(build / "bin");
    fsys::create_directories(build / "modules");
    fsys::create_directories(build / "config");
    for (const char* name : {"Velmora", "velmora-regsvr", "VrtDischargeSummary.XSL"})
        fsys::create_symlink(kBuild / "bin" / name, build / "bin" / name);
    for (const auto& entry : fsys::directory_iterator(kBuild / "modules"))
        fsys::create_symlink(entry.path(), build / "modules" / entry.path().filename());
    for (const auto& entry : fsys::directory_iterator(test::SourceDir() / "config"))
        fsys::copy_file(entry.path(), build / "config" / entry.path().filename());
    const std::string install = "install --if-changed --from '" + build.string() + "'";

    ASSERT_EQ(Run(install), 0) << ReadAll(output);
    ASSERT_TRUE(Schema());
    Options options;
    options.build = build;
    EXPECT_TRUE(IsInstalled(options));

    // Nothing changed: nothing is done (the setting taken away here stays away).
    registry::DeleteKey(Hive::LocalMachine, u"SOFTWARE\\QLN");
    ASSERT_EQ(Run(install), 0) << ReadAll(output);
    EXPECT_FALSE(Schema());

    // A module of the build changed: installed again.
    fsys::remove(build / "modules" / "Dodar.so");
    fsys::copy_file(kBuild / "modules" / "Dodar.so", build / "modules" / "Dodar.so");
    EXPECT_FALSE(IsInstalled(options));
    ASSERT_EQ(Run(install), 0) << ReadAll(output);
    EXPECT_TRUE(Schema());
    EXPECT_TRUE(IsInstalled(options));

    // The registrations gone (a registry removed by hand): installed again.
    fsys::remove(root.path() / "registry.txt");
    EXPECT_FALSE(IsInstalled(options));
    ASSERT_EQ(Run(install), 0) << ReadAll(output);
    EXPECT_TRUE(IsInstalled(options));
}

// A configuration folder recorded before the installation (a device root set up by an earlier
// version) is kept, and gets the shipped files it lacks; the operator's own file is never replaced.
TEST_F(Installer, AnEarlierConfigurationFolderKeepsTheOperatorsFiles) {
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"\\Windows\\"));
    fsys::create_directories(root.path() / "Windows");
    std::ofstream(root.path() / "Windows" / "CE_Configuration.xml") << "<TAVO><UserConfiguration/></TAVO>";
    ASSERT_EQ(Run("install"), 0) << ReadAll(output);
    EXPECT_EQ(Schema(), u"\\Windows\\");
    EXPECT_EQ(ReadAll(root.path() / "Windows" / "CE_Configuration.xml"), "<TAVO><UserConfiguration/></TAVO>");
    EXPECT_EQ(ReadAll(root.path() / "Windows" / "TAVO_CE_Setup.xml"),
              ReadAll(test::SourceDir() / "config" / "TAVO_CE_Setup.xml"));
}

// A configuration folder the registry names that holds neither the setup file nor the user
// configuration (an earlier version's program recorded its default folder while the first
// installation still ran): the next start installs again and records the installation folder. A
// folder with either file is the operator's and stays.
TEST_F(Installer, AConfigurationFolderWithoutTheConfigurationIsMendedByTheNextStart) {
    ASSERT_EQ(Run("install"), 0) << ReadAll(output);
    const std::u16string installed = u"\\Program Files\\Quellin Instruments\\Velmora\\";
    ASSERT_EQ(Schema(), installed);
    fsys::create_directories(root.path() / "Windows");
    std::ofstream(root.path() / "Windows" / "ErrorLog.txt") << "a line\n";
    fsys::create_directories(root.path() / "Kept");
    std::ofstream(root.path() / "Kept" / "TAVO_CE_Setup.xml") << "<TAVO/>";
    const struct {
        const char* what;
        std::u16string recorded;
        std::u16string after;
    } cases[] = {
        {"a folder with the error log alone", u"\\Windows\\", installed},
        {"a folder that is not there", u"\\Gone\\", installed},
        {"a folder with the setup file", u"\\Kept\\", u"\\Kept\\"},
    };
    Options options;
    options.build = kBuild;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(registry::SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", c.recorded));
        EXPECT_EQ(IsInstalled(options), c.after == c.recorded);
        ASSERT_EQ(Run("install --if-changed"), 0) << ReadAll(output);
        EXPECT_EQ(Schema(), c.after);
        EXPECT_TRUE(IsInstalled(options));
    }
    EXPECT_EQ(ReadAll(root.path() / "Kept" / "TAVO_CE_Setup.xml"), "<TAVO/>");
}

}  // namespace
}  // namespace velmora::installer
