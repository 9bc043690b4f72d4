// The install hook in a temporary device root, with a stand-in registration tool that records
// every call: the order and arguments of the registrations, the configuration folder's registry
// value, the device model's configuration file and the removal of the software's key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "install/hook_steps.h"
#include "install/install_hook.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace velmora::install {
namespace {

namespace fsys = std::filesystem;
using registry::Hive;

constexpr char16_t kFolder[] = u"\\Program Files\\Quellin Instruments\\Velmora";

std::string ReadAll(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fsys::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::vector<std::string> Lines(const fsys::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct InstallHook : ::testing::Test {
    test::TestRoot root{false};
    fsys::path folder = root.path() / "Program Files" / "Quellin Instruments" / "Velmora";
    fsys::path calls = root.path() / "tool-calls.txt";

    void SetUp() override { fsys::create_directories(folder); }

    // A registration tool in `where` that records its arguments and, like the real one, fails for
    // a module that is not there. With `crashOn`, a run given that module dies of a signal.
    void PutTool(const fsys::path& where, const std::string& crashOn = "") {
        fsys::create_directories(where);
        const auto tool = where / "velmora-regsvr";
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls.string() + "'\n";
        if (!crashOn.empty()) script += "case \"$*\" in *" + crashOn + "*) kill -SEGV $$;; esac\n";
        script += "for last in \"$@\"; do :; done\n[ -e \"$last\" ] || exit 1\n";
        WriteAll(tool, script);
        chmod(tool.c_str(), 0755);
    }
    // The modules of the list that are built today (the pages are not) and one language library.
    void PutModules(const fsys::path& where) {
        for (auto module : kComponentModules) {
            if (module == u"TransectPages" || module == u"StationPages") continue;
            WriteAll(where / (text::ToUtf8(module) + ".so"), "");
        }
        WriteAll(where / "KV_Language_25.so", "");
    }
    // The modules' files in the order they are registered.
    std::vector<std::string> ModuleFiles(const fsys::path& where) {
        std::vector<std::string> files;
        for (auto module : kComponentModules) files.push_back((where / (text::ToUtf8(module) + ".so")).string());
        files.push_back((where / "KV_Language_25.so").string());
        return files;
    }
    // One run for each module.
    std::vector<std::string> Expected(const fsys::path& where, const std::string& options) {
        std::vector<std::string> lines;
        for (const auto& file : ModuleFiles(where)) lines.push_back(options + " " + file);
        return lines;
    }
    // One run for all of them.
    std::vector<std::string> ExpectedTogether(const fsys::path& where, const std::string& options) {
        std::string line = options;
        for (const auto& file : ModuleFiles(where)) line += " " + file;
        return {line};
    }
    std::optional<std::u16string> Schema() {
        return registry::GetString(Hive::LocalMachine, kSettingsKey, kSchemaValue);
    }
};

// Installing registers every module of the list in order with "/s", then the language library that
// is there, in one run of the tool; removing unregisters them in the same order with "/s /u". The
// modules that are missing (the pages) fail their own registration only (the tool goes on).
TEST_F(InstallHook, InstallAndRemovalRunTheToolOnceOverTheListInOrder) {
    PutTool(folder);
    PutModules(folder);
    EXPECT_EQ(Install_Init(0, 1, 0, kFolder), kInstallInitContinue);
    EXPECT_EQ(Install_Exit(0, kFolder, 0, 0, 0, 0, 0), kInstallExitDone);
    EXPECT_EQ(Lines(calls), ExpectedTogether(folder, "/s"));
    EXPECT_EQ(Schema(), std::u16string(kFolder) + u"\\");

    fsys::remove(calls);
    EXPECT_EQ(Uninstall_Init(0, kFolder), kUninstallInitContinue);
    EXPECT_EQ(Lines(calls), ExpectedTogether(folder, "/s /u"));
    EXPECT_EQ(Uninstall_Exit(0), kUninstallExitDone);
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN"));
}

// The installer's folder is the one used, wherever the operator installed.
TEST_F(InstallHook, AnotherFolderIsUsedForTheToolTheModulesAndTheSetting) {
    const char16_t other[] = u"\\Storage Card\\Velmora";
    const fsys::path otherHost = root.path() / "Storage Card" / "Velmora";
    PutTool(otherHost);
    PutModules(otherHost);
    Install_Exit(0, other, 0, 0, 0, 0, 0);
    EXPECT_EQ(Lines(calls), ExpectedTogether(otherHost, "/s"));
    EXPECT_EQ(Schema(), std::u16string(other) + u"\\");
}

// The folder's setting is written only where there is none.
TEST_F(InstallHook, AnExistingConfigurationFolderIsKept) {
    struct Case {
        const char* what;
        std::optional<std::u16string> before;
        std::u16string after;
    };
    const Case cases[] = {
        {"no setting", std::nullopt, std::u16string(kFolder) + u"\\"},
        {"a setting of its own", u"\\Windows\\", u"\\Windows\\"},
        {"an empty setting", u"", u""},
    };
    const Services services = RealServices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry::DeleteKey(Hive::LocalMachine, u"SOFTWARE\\QLN");
        if (c.before) {
            ASSERT_TRUE(registry::SetString(Hive::LocalMachine, kSettingsKey, kSchemaValue, *c.before));
        }
        EXPECT_TRUE(SetSchemaRegistryValue(kFolder, services));
        EXPECT_EQ(Schema(), c.after);
    }
}

// A module that brings the tool down takes only its own registration with it: the list is run
// again one module at a time, in order, and the others are registered.
TEST_F(InstallHook, AModuleThatCrashesTheToolFailsAlone) {
    PutTool(folder, "TAVO_Hub.so");
    PutModules(folder);
    for (const bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "removal" : "installation");
        fsys::remove(calls);
        const std::string options = removal ? "/s /u" : "/s";
        RegisterModules(kFolder, removal, RealServices());
        std::vector<std::string> expected = ExpectedTogether(folder, options);
        for (const auto& line : Expected(folder, options)) expected.push_back(line);
        EXPECT_EQ(Lines(calls), expected);
    }
}

// Without its tool the list still runs to its end, each module telling the operator; the
// setting is made all the same.
TEST_F(InstallHook, WithoutTheToolEveryRegistrationSaysSoAndTheRestGoesOn) {
    std::vector<std::u16string> told;
    Services services = RealServices();
    services.show = [&](std::u16string_view text, std::u16string_view caption, uint32_t type) {
        told.emplace_back(text);
        EXPECT_EQ(caption, u"InstallHook.dll");
        EXPECT_EQ(type, kExclamationBox);
    };
    RegisterModules(kFolder, false, services);
    ASSERT_EQ(told.size(), kComponentModules.size());
    EXPECT_EQ(told[0], u"RegSvrCE Failed. Error: 2");
    EXPECT_TRUE(SetSchemaRegistryValue(kFolder, services));
    EXPECT_EQ(Schema(), std::u16string(kFolder) + u"\\");
}

// A device root that cannot be had: no Program Files folder, the operator is told twice, and the
// entry point does nothing else.
TEST_F(InstallHook, WithoutTheProgramFilesFolderNothingIsDone) {
    test::TempDir elsewhere;
    const fsys::path notAFolder = elsewhere.path() / "root-is-a-file";
    WriteAll(notAFolder, "");
    ::setenv("VELMORA_ROOT", notAFolder.c_str(), 1);
    std::vector<std::u16string> told;
    Services services = RealServices();
    services.show = [&](std::u16string_view text, std::u16string_view, uint32_t) { told.emplace_back(text); };
    EXPECT_EQ(InstallationFolder(kFolder, services), std::nullopt);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind(u"SHGetSpecialFolderPath Failed. Error: ", 0), 0u);
    EXPECT_EQ(told[1], u"GetProgramFilesFolderPath Failed");
    ::setenv("VELMORA_ROOT", root.path().c_str(), 1);
}

// --- the device model's configuration file -----------------------------------------------------

struct ModelCase {
    const char* what;
    std::optional<std::u16string> oem;
    bool backupThere = false;        // a backup left from an earlier installation
    bool modelThere = true;          // the model's file was installed
    bool copiesIntoConfiguration = true;  // false: every copy to the configuration file fails
    // After:
    std::optional<std::string> configuration, backup, model;
    std::vector<std::string> told;  // the start of each message
};

TEST_F(InstallHook, TheModelsConfigurationReplacesTheUsersOnlyOnThatModel) {
    const ModelCase cases[] = {
        {"that model", u"RUZAVE", false, true, true, "model", std::nullopt, std::nullopt, {}},
        {"another case is another model", u"Ruzave", false, true, true, "user", std::nullopt, std::nullopt, {}},
        {"no model information", std::nullopt, false, true, true, "user", std::nullopt, std::nullopt, {}},
        {"a backup already there stops it at step 1, changing nothing", u"RUZAVE", true, true, true, "user", "old backup",
         "model", {"Failed to install XML for Ruzave PDA at Step 1 with error = 17"}},
        {"no model file: step 3 fails and the backup is restored", u"RUZAVE", false, false, true, "user", std::nullopt,
         std::nullopt, {"Failed to install XML for Ruzave PDA at Step 3 with error = 2"}},
        // The restore failing too leaves the backup as the last copy of the user's configuration:
        // it is kept, and the operator hears where it is.
        {"step 3 and the restore fail: the backup is kept", u"RUZAVE", false, true, false, std::nullopt, "user",
         std::nullopt,
         {"Failed to install XML for Ruzave PDA at Step 3 with error = 5",
          "Failed to restore XML from backup with error = 5", "The user configuration is kept in the backup file"}},
    };
    const auto configuration = folder / "CE_Configuration.xml";
    const auto backup = folder / "CE_Configuration_bu.xml";
    const auto model = folder / "CE_Configuration_Ruzave.xml";
    auto content = [](const fsys::path& file) -> std::optional<std::string> {
        if (!fsys::exists(file)) return std::nullopt;
        return ReadAll(file);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& file : {configuration, backup, model}) fsys::remove(file);
        WriteAll(configuration, "user");
        if (c.backupThere) WriteAll(backup, "old backup");
        if (c.modelThere) WriteAll(model, "model");

        Services services = RealServices();
        services.oemInfo = [&] { return c.oem; };
        const auto realCopy = services.copyNew;
        services.copyNew = [&](const fsys::path& from, const fsys::path& to) {
            if (!c.copiesIntoConfiguration && to == configuration) return EIO;
            return realCopy(from, to);
        };
        std::vector<std::string> told;
        services.show = [&](std::u16string_view text, std::u16string_view caption, uint32_t type) {
            told.push_back(text::ToUtf8(text));
            EXPECT_EQ(caption, u"Error");
            EXPECT_EQ(type, kStopBox);
        };
        InstallModelConfiguration(kFolder, services);

        EXPECT_EQ(content(configuration), c.configuration);
        EXPECT_EQ(content(backup), c.backup);
        EXPECT_EQ(content(model), c.model);
        ASSERT_EQ(told.size(), c.told.size());
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].rfind(c.told[i], 0), 0u) << told[i];
        if (!c.backup || c.backupThere) continue;
        EXPECT_NE(told.back().find(backup.string()), std::string::npos) << told.back();
    }
}

// The model information: a registry value set for a test wins over the machine's DMI product name.
TEST_F(InstallHook, TheModelInformationComesFromTheMachineUnlessTheRegistryGivesIt) {
    test::TempDir machine;
    const auto dmi = machine.path() / "product_name";
    EXPECT_EQ(ReadOemInfo(dmi), std::nullopt);
    WriteAll(dmi, "RUZAVE\n");
    EXPECT_EQ(ReadOemInfo(dmi), u"RUZAVE");
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, kOemInfoKey, kOemInfoValue, u"Laptop 14"));
    EXPECT_EQ(ReadOemInfo(dmi), u"Laptop 14");
}

// Removal deletes the software's key with everything below it, and nothing beside it.
TEST_F(InstallHook, RemovalDeletesTheSoftwaresKeyOnly) {
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, kSettingsKey, kSchemaValue, u"\\Windows\\"));
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\SerialPorts", u"COM3", u"/dev/ttyUSB5"));
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, u"SOFTWARE\\Other", u"Kept", u"yes"));
    EXPECT_EQ(Uninstall_Exit(0), kUninstallExitDone);
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, u"SOFTWARE\\Other", u"Kept"), u"yes");
}

}  // namespace
}  // namespace velmora::install
