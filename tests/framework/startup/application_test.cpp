// The set-up loader by its ProgID, over the shipped configuration files and small fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/include/records.h"
#include "framework/startup/config_text.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/startup/config_files.h"
#include "tests/framework/startup/record_text.h"
#include "tests/managers/core/task_records.h"
#include "tests/support/test_support.h"

namespace {

namespace fsys = std::filesystem;
using velmora::com::BStr;
using velmora::com::ComPtr;
using velmora::com::Variant;
using velmora::registry::Hive;
namespace fw = velmora::framework;
using velmora::test::ReadAll;
using velmora::test::WriteAll;

// Registry key under HKEY_LOCAL_MACHINE whose "Schema" value gives the loader the folder of its
// configuration files, written as a device path with backslashes. The tests read and set the value
// through this constant, so key and loader must stay in step.
constexpr char16_t kSettings[] = u"SOFTWARE\\QLN\\TAVO\\Settings";



// Fixture for the tests below: a private device root on disk, a fake error manager that collects
// reports, and one loader made through its ProgID. The helpers turn the loader's record arrays
// into text, so a test compares whole results in one string and needs no field-by-field checks.
class SetupLoader : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so the tests use `app` without
    // checking it.
    void SetUp() override {
        ASSERT_EQ(velmora::com::CreateInstance(kApplicationProgId, &app), S_OK);
    }
    void TearDown() override {
        // `app` is empty when SetUp could not create the loader, and TearDown runs even then.
        // Close comes first so the loader lets go of its document while the error manager and the
        // root folder still exist.
        if (app) app->Close();
    }

    fsys::path Windows() const { return root.path() / "Windows"; }
    fsys::path SetupFile() const { return Windows() / "TAVO_CE_Setup.xml"; }
    fsys::path UserFile() const { return Windows() / "CE_Configuration.xml"; }

    // Copies both shipped files into the device folder, as plain text or in the scrambled form.
    // The assertion inside ends only this helper, not the calling test; a missing source file
    // therefore shows up as a failure here and usually again at the caller's load.
    void InstallShipped(bool scrambled = false) {
        for (const char* name : {"TAVO_CE_Setup.xml", "CE_Configuration.xml"}) {
            const std::string plain = ReadAll(velmora::test::SourceDir() / "config" / name);
            ASSERT_FALSE(plain.empty()) << name;
            WriteAll(Windows() / name, scrambled ? velmora::startup::Scramble(plain) : plain);
        }
    }

    // Asks for the components registered for one kind, or with `startup` for the start-up list,
    // and returns them as text. Failures come back as the words "failed" or "not restored", so a
    // comparison with expected text fails readably. `result` receives the HRESULT for tests that
    // need the exact code.
    std::string Components(eCOMPONENT_TYPE kind, bool startup = false, HRESULT* result = nullptr) {
        int count = -1, size = -1;
        Variant array;
        const HRESULT hr = startup ? app->GetApplicationComponents(kind, &count, &size, array.Get())
                                   : app->GetRegisteredComponents(kind, &count, &size, array.Get());
        if (result) *result = hr;
        if (FAILED(hr)) return "failed";
        auto records = fw::RestoreRecords<S_COMPONENTS>(array.Get(), count, size);
        if (!records) return "not restored";
        // The text is built before the records are freed, since it is read out of the strings they
        // point to.
        std::string text = velmora::test::RecordsText<S_COMPONENTS>(*records);
        fw::FreeRecords(std::span<S_COMPONENTS>(*records));
        return text;
    }

    // The project's task records as text; "none" when it yields none.
    std::string Project(std::u16string name, HRESULT* result = nullptr, bool names = false) {
        // The value -7 marks outputs the loader did not touch. A failed load that still wrote a
        // count gives "failed but counted", and a successful load that wrote none gives "none", so
        // the tests can tell both from a normal answer.
        int count = -7, size = -7;
        Variant array;
        const HRESULT hr = app->LoadProject(name.data(), &count, &size, array.Get());
        if (result) *result = hr;
        if (FAILED(hr)) return count == -7 ? "failed" : "failed but counted";
        if (count == -7) return "none";
        auto records = fw::RestoreRecords<S_TASK>(array.Get(), count, size);
        if (!records) return "not restored";
        std::string text;
        // In the resulting text ~ stands for an absent string and "" for an empty one. The
        // difference matters: a missing attribute and an attribute with no characters are told
        // apart by the loader.
        for (const auto& r : *records) text += velmora::test::RecordText(r, names);
        fw::FreeRecords(std::span<S_TASK>(*records));
        return text;
    }

    // Loads the project and writes it back with one update per manager and one write.
    HRESULT SaveOncePerManager(std::u16string name) {
        int count = 0, size = 0;
        Variant array;
        if (HRESULT hr = app->LoadProject(name.data(), &count, &size, array.Get()); FAILED(hr)) return hr;
        auto records = fw::RestoreRecords<S_TASK>(array.Get(), count, size);
        if (!records) return E_FAIL;
        // The copies in the map share their string and array pointers with `records`. Nothing is
        // freed here because UpdateProject takes the records over; freeing them as well would
        // release the same memory twice.
        std::map<std::u16string, std::vector<S_TASK>> byManager;
        for (const auto& r : *records) byManager[std::u16string(r.m_bstrManager)].push_back(r);
        // LoadProject may have replaced the document with the setup file when it fell back to the
        // start-up tasks. Loading the user configuration again makes sure the updates go to that
        // document; if it is still held, this call reads nothing.
        HRESULT hr = app->LoadUserConfigFile();
        // The map runs through the managers in name order, and each update puts its tasks behind
        // those of the other managers. The order of tasks in the file can therefore change, which
        // is why the round-trip test sorts before comparing.
        for (auto& [manager, tasks] : byManager) {
            Variant v;
            fw::BuildRecords(std::span<const S_TASK>(tasks), v.Get());
            const HRESULT update = app->UpdateProject(name.data(), static_cast<int>(tasks.size()),
                                                      static_cast<int>(tasks.size() * sizeof(S_TASK)), v.Get());
            if (FAILED(update)) hr = update;
        }
        const HRESULT write = app->SaveUserConfigFile();
        // The write happens even after a failed update, but an earlier failure is what the caller
        // gets. A later successful update does not clear it, because `hr` is overwritten only by
        // failures.
        return FAILED(hr) ? hr : write;
    }

    // Close drops the document held in memory. Without it the load would find a user configuration
    // already present and succeed without reading the file, so a test would compare memory with
    // itself.
    void ReloadUserConfig() {
        app->Close();
        ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    }

    std::vector<uint32_t> ReportedIds() const { return velmora::test::ReportedIds(errors); }

    // Members are destroyed in reverse order: the loader is released first, then the error manager
    // it reports to, and the folder last. Keep `app` below the other two.
    velmora::test::TestRoot root;
    velmora::test::FakeErrorManager errors;
    ComPtr<IApplication> app;
};

// --- Configuration folder and file kinds ------------------------------------------------------

TEST_F(SetupLoader, MissingFolderSettingIsWrittenBackAsWindows) {
    // The value must be absent at the start, or the check at the end could pass on a setting that
    // was already there.
    ASSERT_FALSE(velmora::registry::GetString(Hive::LocalMachine, kSettings, u"Schema"));
    InstallShipped();
    EXPECT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(velmora::registry::GetString(Hive::LocalMachine, kSettings, u"Schema"), u"\\Windows\\");
}

TEST_F(SetupLoader, OverLongFolderSettingCountsAsMissing) {
    // A value of 260 characters is not shortened and tried: the load uses the default folder,
    // where the shipped files lie, and overwrites the long value with \Windows\.
    ASSERT_TRUE(velmora::registry::SetString(Hive::LocalMachine, kSettings, u"Schema", std::u16string(260, u'x')));
    InstallShipped();
    EXPECT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(velmora::registry::GetString(Hive::LocalMachine, kSettings, u"Schema"), u"\\Windows\\");
}

TEST_F(SetupLoader, FolderSettingIsFollowedButNeverLeavesTheDeviceRoot) {
    // The setup file exists only in Config here, not in Windows. A successful load therefore
    // proves that the setting was followed. The value set next has no closing backslash, so the
    // loader has to cope with that form too.
    WriteAll(root.path() / "Config" / "TAVO_CE_Setup.xml", ReadAll(velmora::test::SourceDir() / "config/TAVO_CE_Setup.xml"));
    ASSERT_TRUE(velmora::registry::SetString(Hive::LocalMachine, kSettings, u"Schema", u"\\Config"));
    EXPECT_EQ(app->LoadTAVOSetupFile(), S_OK);
    // Without Close the second load would succeed from the document in memory and the changed
    // folder setting would not be looked at.
    app->Close();
    ASSERT_TRUE(velmora::registry::SetString(Hive::LocalMachine, kSettings, u"Schema", u"\\..\\..\\etc"));
    EXPECT_EQ(app->LoadTAVOSetupFile(), E_FAIL);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrFileOpen});
}

TEST_F(SetupLoader, LoadFailuresAsATable) {
    // Failures found before the text is ready leave the document as it was (here: none); a text
    // that does not parse leaves a new, empty document.
    struct Case {
        // One file content with the outcome expected of it. `content` separates two cases that are
        // easily mixed up: no value means that no file exists, an empty string means a file of
        // zero bytes. The UTF-16 row gives its length, 10, because the zero bytes would otherwise
        // end the string after "<".
        const char* what;
        std::optional<std::string> content;  // nothing: no file
        std::vector<uint32_t> reported;
        bool replaced;
    } cases[] = {
        {"missing file", std::nullopt, {fw::kErrFileOpen}, false},
        {"empty file", "", {fw::kErrXmlNotWellFormed}, false},
        {"no '>' at all", "just some words", {fw::kErrXmlNotWellFormed}, false},
        {"UTF-16 text", std::string("<\0?\0x\0m\0l\0", 10), {fw::kErrXmlNotWellFormed}, false},
        {"malformed XML", "<?xml version=\"1.0\"?><TAVO><Registration></TAVO>", {fw::kErrXmlNotWellFormed}, true},
        {"truncated file", "<?xml version=\"1.0\"?><TAVO><Registration><Application><Comp", {fw::kErrXmlNotWellFormed}, true},
        {"two root elements", "<TAVO/><TAVO/>", {fw::kErrXmlNotWellFormed}, true},
        {"scrambled garbage", velmora::startup::Scramble("\x01\x02>\x03"), {fw::kErrXmlNotWellFormed}, true},
    };
    for (const auto& c : cases) {
        errors.Clear();
        // Each case starts with no document, so the later GetNumProjects call shows what this load
        // did and not what the previous case left. Removing a file that does not exist is no
        // error, which the first case relies on.
        app->Close();
        fsys::remove(SetupFile());
        if (c.content) WriteAll(SetupFile(), *c.content);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app->LoadTAVOSetupFile(), E_FAIL) << c.what;
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReportedIds(), c.reported) << c.what;
        int projects = -1;
        // GetNumProjects serves as the probe for the document: E_POINTER means there is none, S_OK
        // with 0 projects means the failed parse left an empty one.
        EXPECT_EQ(app->GetNumProjects(&projects), c.replaced ? S_OK : E_POINTER) << c.what;
        if (c.replaced) {
            EXPECT_EQ(projects, 0) << c.what;
            // The parse error says where the text went wrong (without a user interface: on the
            // diagnostic output).
            EXPECT_NE(diagnostics.find("TAVO_CE_Setup.xml\", line 1, column"), std::string::npos) << c.what << ": " << diagnostics;
        }
        EXPECT_EQ(app->LoadTAVOSetupFile(), E_FAIL) << c.what;  // an empty document holds no setup file
    }
}

TEST_F(SetupLoader, BrokenFileIsReportedAtItsOwnLineOnceAndLeftUnchanged) {
    // The loader removes the line breaks between tags before parsing: the parser's line is not the
    // file's. The report names the file's line and column, in the error log and to the operator,
    // once however often the file is loaded; the file is never written.
    const std::string broken =
        "<?xml version=\"1.0\"?>\n<TAVO>\n  <UserConfiguration>\n    <Project Name=\"Velmora\">\n"
        "      <Tasks>\n        <Task Name=\"A\" Manager=\"X\">\n        </Task>\n"
        "        <Task Name=\"B\" Manager=\"X\"\n              Extra=\"1\">\n      </Tasks>\n"  // B is never closed
        "    </Project>\n  </UserConfiguration>\n</TAVO>\n";
    // While this object exists the loader's notices go to message boxes; without it they go to the
    // diagnostic output, as the table test above relies on.
    velmora::ui::Application gui;
    struct Case {
        fsys::path file;
        bool scrambled;
        std::function<HRESULT()> load;
        std::u16string place;
    } cases[] = {
        {UserFile(), false, [&] { return app->LoadUserConfigFile(); }, u"CE_Configuration.xml\", line 10, column 9: "},
        {SetupFile(), true, [&] { return app->LoadTAVOSetupFile(); }, u"TAVO_CE_Setup.xml\", line 10, column 9: "},
    };
    for (const auto& c : cases) {
        velmora::ui::ScriptedMessageBoxes boxes;
        errors.Clear();
        app->Close();
        const std::string content = c.scrambled ? velmora::startup::Scramble(broken) : broken;
        WriteAll(c.file, content);
        EXPECT_EQ(c.load(), E_FAIL);
        // The second load fails like the first but must add neither a report nor a box. The checks
        // below count both: one parse error for two loads, followed by the one error from the
        // refused save.
        EXPECT_EQ(c.load(), E_FAIL);
        EXPECT_EQ(app->SaveUserConfigFile(), E_FAIL);  // no user configuration loaded: nothing is written
        EXPECT_EQ(ReadAll(c.file), content);

        ASSERT_EQ(ReportedIds(), (std::vector<uint32_t>{fw::kErrXmlNotWellFormed, fw::kErrSaveProject}));
        const std::u16string message = errors.Reports().front().message;
        EXPECT_NE(message.find(c.place), std::u16string::npos) << velmora::text::ToUtf8(message);
        // The log leads with what the box says, the error's text behind it.
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(boxes.Seen()[0].text.ends_with(u"The file was left unchanged.")) << velmora::text::ToUtf8(message);
        EXPECT_EQ(message, boxes.Seen()[0].text + u" (" + std::u16string(fw::ErrorText(fw::kErrXmlNotWellFormed)) + u")");
    }
}

TEST_F(SetupLoader, PipeOrOversizedFileIsRefusedWithoutWaitingAndToldWhy) {
    // mkfifo does not create missing folders, so the device folder has to exist first.
    ASSERT_TRUE(fsys::create_directories(Windows()));
    ASSERT_EQ(::mkfifo(UserFile().c_str(), 0600), 0);  // nobody writes to it: an open that waits hangs
    {
        // Seeking to the limit and writing one byte gives a file of limit + 1 bytes, the smallest
        // size that is too large, without writing the bytes before it. The inner block closes the
        // stream, so the full size is on disk before the loader looks.
        std::ofstream out(SetupFile(), std::ios::binary);
        out.seekp(static_cast<std::streamoff>(velmora::startup::kMaxConfigFileSize));
        out.put('>');
    }
    struct Case {
        const char* what;
        std::function<HRESULT()> load;
        std::u16string said;
    } cases[] = {
        {"a named pipe", [&] { return app->LoadUserConfigFile(); }, u"a named pipe or a device, not a file"},
        {"a file over the limit", [&] { return app->LoadTAVOSetupFile(); }, u"is too large"},
    };
    for (const auto& c : cases) {
        errors.Clear();
        // There is no user interface object in this test, so the notice to the operator arrives on
        // the diagnostic output. The same reason must appear there and in the error log.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.load(), E_FAIL) << c.what;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrFileOpen}) << c.what;
        ASSERT_EQ(errors.Reports().size(), 1u);
        const std::u16string message = errors.Reports()[0].message;
        EXPECT_NE(message.find(c.said), std::u16string::npos) << velmora::text::ToUtf8(message);
        EXPECT_NE(told.find(velmora::text::ToUtf8(c.said)), std::string::npos) << told;
    }
    // The pipe is still a pipe afterwards: the refusal neither removed it nor put a regular file
    // in its place.
    EXPECT_TRUE(fsys::is_fifo(UserFile()));
}

TEST_F(SetupLoader, TextAfterTheLastTagAndBetweenTagsIsDropped) {
    // Words after the root element are not well-formed XML, so this file loads only because the
    // loader cuts the text behind the last ">" before parsing. The text inside the component must
    // not reach the record either, which keeps just its two attributes.
    WriteAll(SetupFile(),
             "<?xml version=\"1.0\"?>\n<TAVO>\n  <Registration>\n    <Application>\n"
             "      <Component Id=\"A\" ProgID=\"P\">some text</Component>\n"
             "    </Application>\n  </Registration>\n</TAVO>\n trailing words without a tag");
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(Components(eAppManager), "Component \"A\" \"P\"\n");
}

TEST_F(SetupLoader, KindIsToldByContentAndASecondLoadReadsNothing) {
    InstallShipped();
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    const std::string shipped = Components(eDeviceManager);
    // The file on disk changes while the loader holds the shipped version. The next load succeeds
    // and still answers with the shipped components, so a changed file takes effect only after
    // Close or after the other kind of file has replaced the document.
    WriteAll(SetupFile(), "<TAVO><Registration><DeviceManager><Component Id=\"X\"/></DeviceManager></Registration></TAVO>");
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(Components(eDeviceManager), shipped);  // already held: not read again
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);      // replaces the document
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);       // so the setup file is read again
    EXPECT_EQ(Components(eDeviceManager), "Component \"X\"\n");

    fsys::remove(UserFile());
    EXPECT_EQ(app->LoadUserConfigFile(), E_FAIL);  // failed before replacing the document
    EXPECT_EQ(Components(eDeviceManager), "Component \"X\"\n");

    // A setup file that holds TAVO/UserConfiguration is taken for a user configuration.
    app->Close();
    WriteAll(SetupFile(), "<TAVO><UserConfiguration/></TAVO>");
    // This file has one project, the setup file just written has none. A count of 0 below
    // therefore proves that LoadUserConfigFile did not open it, since the document in memory
    // already counted as a user configuration.
    WriteAll(UserFile(), "<TAVO><UserConfiguration><Project Name=\"P\"/></UserConfiguration></TAVO>");
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(app->LoadUserConfigFile(), S_OK);  // already "holds" a user configuration
    int projects = -1;
    ASSERT_EQ(app->GetNumProjects(&projects), S_OK);
    EXPECT_EQ(projects, 0);
}

// --- The shipped files ------------------------------------------------------------------------

TEST_F(SetupLoader, PlainAndScrambledShippedFilesLoadTheSame) {
    // Collects what both files yield in nine pieces: six component lists, the start-up list and
    // two projects. Close at the start forces a read from disk; otherwise the second round could
    // be answered from the plain files.
    auto everything = [&] {
        std::string text;
        app->Close();
        EXPECT_EQ(app->LoadTAVOSetupFile(), S_OK);
        for (auto kind : {eErrorManager, eRuntimeManager, eDeviceManager, eCommandManager, eUIManager, eAppManager})
            text += Components(kind);
        text += Components(eAppManager, true);
        EXPECT_EQ(app->LoadUserConfigFile(), S_OK);
        text += Project(u"Velmora") + Project(u"SectionbySection");
        return text;
    };
    InstallShipped(false);
    const std::string plain = everything();
    InstallShipped(true);
    // Makes sure the second round really reads scrambled files. Without this check a Scramble that
    // changed nothing would let the comparison pass.
    ASSERT_EQ(velmora::startup::CheckHeader(ReadAll(SetupFile())), velmora::startup::FileForm::Scrambled);
    EXPECT_EQ(everything(), plain);
    // Two rounds that fail alike would also be equal. Nine times "failed" is only 54 characters,
    // so a length above 1000 rules that out.
    EXPECT_GT(plain.size(), 1000u);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(SetupLoader, ShippedRegistrationsAsRecords) {
    InstallShipped();
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(Components(eAppManager),
              "Component \"ErrorManager\" \"TAVO_Faults.ErrorManager.1\" \"\"\n"
              "Component \"RuntimeManager\" \"TAVO_Scheduler.RuntimeManager.1\" \"\"\n"
              "Component \"DeviceManager\" \"TAVO_Hardware.DeviceManager.1\" \"\"\n"
              "Component \"CommandManager\" \"TAVO_Orders.Command.1\" \"\"\n"
              "Component \"UIManager\" \"TAVO_Screens.UIManager.1\" \"UILayout.xml\"\n");
    // The start-up list names the same five managers in the same order, but its records carry the
    // name alone, without ProgID and configuration file.
    EXPECT_EQ(Components(eAppManager, true),
              "Component \"ErrorManager\"\nComponent \"RuntimeManager\"\nComponent \"DeviceManager\"\n"
              "Component \"CommandManager\"\nComponent \"UIManager\"\n");
    EXPECT_EQ(Components(eErrorManager),
              "Component \"StandardErrorHandlers\" \"TAVO_FaultLog.StandardErrorHandlers.1\" \"\"\n");
    EXPECT_EQ(Components(eRuntimeManager),
              "Component \"Discharge\" \"FlowCalc.Discharge2.1\" \"DischargeProcessing.xml\"\n"
              "Component \"SectionDischarge\" \"FlowCalc.SectionDischarge.1\" \"\"\n");
    EXPECT_EQ(Components(eDeviceManager),
              "Component \"SerialPort\" \"ComLink.SerialPort.1\" \"PORT\" \"SerialPort.xml\"\n"
              "Component \"FilePort\" \"ReplayPort.FilePort.1\" \"PORT\" \"FilePort.xml\"\n"
              "Component \"ADCP\" \"Dodar.ADCP_V1.2\" \"DEVICE\" \"\"\n"
              "Component \"Instrument\" \"CoreSensor.Instrument.1\" \"INSTRUMENT\" \"\"\n");
    EXPECT_EQ(Components(eCommandManager), "Component \"ApplicationCommands\" \"CorePlugin.Behavior.1\" \"\"\n");
    EXPECT_EQ(Components(eUIManager),
              "Component \"TransectControl\" \"TransectPages.VelmoraTabCtrl.1\" \"TabCtrlConfig.xml\"\n"
              "Component \"StationControl\" \"StationPages.TabViewCtrl.1\" \"TabCtrlConfig.xml\"\n");

    // Kinds without a section fail with E_POINTER and error 1025.
    for (auto kind : {eRuntimeManagerBase, eComponentUnknown, eHADCP}) {
        // Starts as S_OK so that the check sees the code the call returned and not a leftover
        // failure.
        HRESULT hr = S_OK;
        Components(kind, false, &hr);
        EXPECT_EQ(hr, E_POINTER);
    }
    HRESULT hr = S_OK;
    // The device manager has registered components but no start-up list, so the same kind succeeds
    // with one call and fails with the other. With the three kinds above this makes four failures,
    // and the log must hold four reports.
    Components(eDeviceManager, true, &hr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>(4, fw::kErrGetApplicationComponents));
}

TEST_F(SetupLoader, ShippedProjectsGiveTheirTasks) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    const std::string velmora = Project(u"Velmora");
    const std::string section = Project(u"SectionbySection");
    // Both projects share these tasks, so the pieces are searched for in each text instead of
    // comparing it whole. Within a piece the order counts: a method's publications come first,
    // then its subscriptions, then its configuration values.
    for (const std::string* p : {&velmora, &section}) {
        for (const char* expected :
             {"Task \"LogError\" \"ErrorManager\" ~\n  Method \"StandardErrorHandlers\" \"LogError\" \"Error Log\" ~ ~\n",
              "Task \"LogAudit\" \"ErrorManager\" ~\n",
              "Task \"ReceiveData\" \"DeviceManager\" \"Receive\"\n"
              "  Method \"SerialPort\" \"ProcessRxData\" \"Serial Port COM 1\" ~ ~\n"
              "    Pub \"RawData\"/\"List\"/100\n    Sub \"Commands\"/~/0\n"
              "    Cfg \"1\"\n    Cfg \"9600\"\n    Cfg \"0\"\n    Cfg \"8\"\n    Cfg \"0\"\n    Cfg \"0\"\n    Cfg \"0\"\n"
              "  Method \"ADCP\" \"ProcessRxData\" \"ADCP Device\" ~ ~\n",
              "  Method \"Instrument\" \"ProcessTxData\" \"ADCP Instrument\" \"Serial Port COM 1\" \"ADCP Device\"\n"
              "    Pub \"Commands\"/\"Queue\"/100\n",
              "Task \"General Application Commands\" \"CommandManager\" ~\n"
              "  Method \"ApplicationCommands\" \"\" \"ApplicationCommands\" ~ ~\n"})
            EXPECT_NE(p->find(expected), std::string::npos) << expected << "\nin\n" << *p;
    }
    // From here on the projects differ: this one computes with Discharge and shows its results
    // through TransectControl, the other uses SectionDischarge and StationControl.
    EXPECT_NE(velmora.find("  Method \"Discharge\" \"ProcessEnsemble\" \"Discharge Component\" ~ ~\n"), std::string::npos);
    EXPECT_NE(velmora.find("  Method \"UIManager\" \"SetTask\" \"UIManager\" \"UpdateDisplay\" ~\n"), std::string::npos);
    EXPECT_NE(velmora.find("  Method \"TransectControl\" \"ProcessEnsemble\" \"Velmora\" ~ ~\n"
                           "    Sub \"DischargeResults\"/~/0\n    Sub \"Ensembles\"/~/0\n"),
              std::string::npos);
    EXPECT_NE(section.find("  Method \"SectionDischarge\" \"ProcessEnsemble\" \"SectionDischarge Component\" ~ ~\n"
                           "    Pub \"StationResults\"/\"List\"/1000\n    Pub \"RecordEnsembles\"/\"Queue\"/1000\n"),
              std::string::npos);
    EXPECT_NE(section.find("  Method \"StationControl\" \"ProcessEnsemble\" \"SectionbySection\" ~ ~\n"),
              std::string::npos);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(SetupLoader, UnknownProjectFallsBackToTheStartupTasks) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    // The shipped name is "Velmora". The lower-case form matches nothing, so the caller gets the
    // three start-up tasks and not an error. Code that needs the project itself has to look at the
    // result code as well as the tasks.
    EXPECT_EQ(Project(u"velmora"),  // names compare case-sensitively
              "Task \"LogError\" \"ErrorManager\" ~\n  Method \"StandardErrorHandlers\" \"LogError\" \"Error Log\" ~ ~\n"
              "Task \"LogAudit\" \"ErrorManager\" ~\n  Method \"StandardErrorHandlers\" \"LogAudit\" \"Audit Log\" ~ ~\n"
              "Task \"General Application Commands\" \"CommandManager\" ~\n"
              "  Method \"ApplicationCommands\" \"\" \"ApplicationCommands\" ~ ~\n");
    // The fallback has a side effect: the user configuration is no longer in memory. It must be
    // loaded again before an update or a save, as SaveOncePerManager does.
    int projects = -1;
    ASSERT_EQ(app->GetNumProjects(&projects), S_OK);
    EXPECT_EQ(projects, 0);  // the document now holds the setup file
}

// A project the user configuration does not give as written is never taken: the start-up tasks
// are handed out instead, the answer S_FALSE says so, and the reason is reported with its place in
// the file (the project's start tag, or the element it should not hold).
TEST_F(SetupLoader, AProjectThatIsNotAsWrittenIsRefusedWithItsPlace) {
    InstallShipped();
    const std::string shipped = ReadAll(UserFile());
    const std::string tag = "<Project Name=\"Velmora\">";
    // If the shipped file spelt the tag differently, find would return npos and replace would
    // throw. The assertion says so clearly before the cases are built.
    ASSERT_NE(shipped.find(tag), std::string::npos);
    const auto with = [&](const std::string& replacement) {
        std::string text = shipped;
        return text.replace(text.find(tag), tag.size(), replacement);
    };
    const std::string startupTasks =
        "Task \"LogError\" \"ErrorManager\" ~\n  Method \"StandardErrorHandlers\" \"LogError\" \"Error Log\" ~ ~\n"
        "Task \"LogAudit\" \"ErrorManager\" ~\n  Method \"StandardErrorHandlers\" \"LogAudit\" \"Audit Log\" ~ ~\n"
        "Task \"General Application Commands\" \"CommandManager\" ~\n"
        "  Method \"ApplicationCommands\" \"\" \"ApplicationCommands\" ~ ~\n";
    // The place of the first `what` in a text, as the report gives it.
    const auto placeOf = [](const std::string& text, const std::string& what) {
        const size_t at = text.find(what);
        const size_t line =
            static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
        const size_t lineStart = text.rfind('\n', at);
        return "line " + std::to_string(line) + ", column " +
               std::to_string(at - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1);
    };
    struct Case {
        const char* what;
        std::string content;
        std::string said;
    };
    // Each text differs from the shipped file in one point only: an extra attribute, an extra
    // element just behind the start tag, or another name. The last has no element to point at, so
    // its message names the file without a line and column.
    const std::string colour = with("<Project Name=\"Velmora\" Colour=\"blue\">");
    const std::string child = with(tag + "\n      <Colour Value=\"blue\"/>");
    const std::string renamed = with("<Project Name=\"Velmora2\">");
    const Case cases[] = {
        {"an attribute beside the name", colour,
         "CE_Configuration.xml\", " + placeOf(colour, "<Project Name=\"Velmora\"") +
             ": the project \"Velmora\" has 2 attributes (Name, Colour)"},
        {"an element beside the tasks", child,
         "CE_Configuration.xml\", " + placeOf(child, "<Colour") +
             ": the project \"Velmora\" holds an element <Colour> beside its tasks"},
        {"no project of the name", renamed, "CE_Configuration.xml\" holds no project \"Velmora\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.Clear();
        // The previous case ended with the setup file in memory and an older user file behind it.
        // Close makes the loader read the content written next.
        app->Close();
        WriteAll(UserFile(), c.content);
        ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
        // The capture keeps the notice out of the test output; its text is not examined because
        // the error log is checked instead. The capture has to be ended before the next case
        // starts a new one.
        testing::internal::CaptureStderr();
        HRESULT hr = E_FAIL;
        EXPECT_EQ(Project(u"Velmora", &hr), startupTasks);
        testing::internal::GetCapturedStderr();
        // S_FALSE is a success code, so a caller that tests only FAILED would take the start-up
        // tasks for the project it asked for.
        EXPECT_EQ(hr, S_FALSE);
        ASSERT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrGetProjectNode});
        const std::string message = velmora::text::ToUtf8(errors.Reports()[0].message);
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
    }
    // The shipped project as it stands is the operator's.
    app->Close();
    // The counter-check: with the untouched file the same request gives the project's own tasks
    // and S_OK, so the refusals above come from the edits.
    WriteAll(UserFile(), shipped);
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_NE(Project(u"Velmora", &hr), startupTasks);
    EXPECT_EQ(hr, S_OK);
}

// --- Reading by position ----------------------------------------------------------------------

TEST_F(SetupLoader, ProjectLayoutReadByPosition) {
    // The attribute names are deliberately meaningless, since tasks, methods and publications are
    // read by the order of their attributes. The first project is passed over because of its
    // second attribute, and the next one is taken although its name stands in an attribute called
    // N.
    WriteAll(UserFile(), R"(<?xml version="1.0"?>
<TAVO><UserConfiguration>
  <Project Name="P" Extra="x"><Tasks><Task a="Two" b="ErrorManager"/></Tasks></Project>
  <Project N="P"><Tasks>
    <Task a="Lone"/>
    <Task a="T" b="RuntimeManager" c="Kind" d="ignored">
      <Method i="Four" e="Run" n="B" p="P1"/>
      <Method i="Five" e="Run" n="B" p="P1" q="P2"/>
      <Method i="Six" e="Run" n="B" p="P1" q="P2" r="R"/>
      <Method>
        <Subscription Id="S" Extra="x"/>
        <Subscription Id="Kept"/>
        <Publication Id="A" Type="List" Size="7" More="1"/>
        <Publication Id="B" Type="Queue" Size="9"/>
        <Publication/>
        <Configuration v="1"/><Configuration v="2"/>
      </Method>
      <Method i="Cfg" e="Run" n="C"><Configuration z="3" y="" x="1"/></Method>
    </Task>
  </Tasks></Project>
</UserConfiguration></TAVO>)");
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    // The number of attributes decides what is read. A task with one gives an empty record, and a
    // fourth is ignored. A method's fourth and fifth fill the parameters, but with six the second
    // parameter is dropped. A publication with four keeps name and type but gets size 0, and a
    // subscription with two loses its name. The method with two Configuration elements shows no
    // values, while the one with a single element gives them in written order.
    EXPECT_EQ(Project(u"P"),
              "Task ~ ~ ~\n"
              "Task \"T\" \"RuntimeManager\" \"Kind\"\n"
              "  Method \"Four\" \"Run\" \"B\" \"P1\" ~\n"
              "  Method \"Five\" \"Run\" \"B\" \"P1\" \"P2\"\n"
              "  Method \"Six\" \"Run\" \"B\" \"P1\" ~\n"
              "  Method ~ ~ ~ ~ ~\n"
              "    Pub \"A\"/\"List\"/0\n    Pub \"B\"/\"Queue\"/9\n    Pub ~/~/0\n"
              "    Sub ~/~/0\n    Sub \"Kept\"/~/0\n"
              "  Method \"Cfg\" \"Run\" \"C\" ~ ~\n    Cfg \"3\"\n    Cfg \"\"\n    Cfg \"1\"\n");
}

// A publication's Size is a whole number of messages, 1 or more. Any other text is refused as the
// project loads, not read as far as it goes: the record takes the default size, and the error log
// is told which array, step and task, with the attribute and its value as written. A size left out
// is no refusal (the manager picks the default).
TEST_F(SetupLoader, ASizeThatIsNoWholeNumberOfMessagesIsRefusedAtLoadNamingItsValue) {
    // One spelling of the size, the number the record must then carry, and whether the log is
    // told. "0100" is accepted as 100 and differs from a refused value only by the missing report.
    // 2147483647 is the largest value taken; one more is refused. With no attribute the record
    // holds 0, not 100.
    const struct {
        const char* size;  // the attribute as written; null: none
        ULONG read;
        bool refused;
    } cases[] = {
        {"1", 1, false},         {"250", 250, false},    {"0100", 100, false},  {"2147483647", 2147483647, false},
        {nullptr, 0, false},     {"1k", 100, true},      {"0", 100, true},      {"-1", 100, true},
        {"", 100, true},         {"+5", 100, true},      {"1.5", 100, true},    {" 5", 100, true},
        {"ten", 100, true},      {"2147483648", 100, true}, {"99999999999", 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size ? c.size : "(none)");
        errors.Clear();
        app->Close();
        const std::string size = c.size ? std::string(" Size=\"") + c.size + "\"" : "";
        WriteAll(UserFile(), "<TAVO><UserConfiguration><Project Name=\"P\"><Tasks>"
                             "<Task Name=\"Receive\" Manager=\"DeviceManager\">"
                             "<Method Id=\"SerialPort\" Execute=\"ProcessRxData\" Name=\"Port\">"
                             "<Publication Id=\"RawData\" Type=\"List\"" + size + "/></Method>"
                             "</Task></Tasks></Project></UserConfiguration></TAVO>");
        ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
        // A refused size does not fail the load: the result is S_OK and the rest of the record is
        // complete. Only the report shows that 100 is a replacement, hence the exact comparison of
        // the message below.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(Project(u"P", &hr), "Task \"Receive\" \"DeviceManager\" ~\n"
                                      "  Method \"SerialPort\" \"ProcessRxData\" \"Port\" ~ ~\n"
                                      "    Pub \"RawData\"/\"List\"/" + std::to_string(c.read) + "\n");
        EXPECT_EQ(hr, S_OK);
        std::vector<std::u16string> told;
        for (const auto& report : errors.Reports()) {
            told.push_back(report.message);
            EXPECT_EQ(report.hr, E_INVALIDARG);
            EXPECT_EQ(report.type, ULONG(fw::kTypeFile));
        }
        if (c.refused)
            EXPECT_EQ(told, std::vector<std::u16string>{
                                u"the array \"RawData\" that \"Port\" publishes in the task \"Receive\" is given Size=\"" +
                                velmora::text::FromUtf8(c.size) +
                                u"\", which is no whole number of 1 message or more: the value is refused and the array "
                                u"is made to hold at most 100"});
        else
            EXPECT_TRUE(told.empty());
    }
}

TEST_F(SetupLoader, LayoutFaultsFailTheLoadWithoutOutputs) {
    // Faults that fail the whole project. Compare the layout test above: a method or publication
    // with no attributes at all loads as an empty record, while one that has too few fails with
    // E_POINTER. An identifier that is present but empty is a different fault, with its own error
    // and E_FAIL.
    struct Case {
        const char* what;
        const char* method;
        uint32_t reported;
        HRESULT result;
    } cases[] = {
        {"empty identifier", R"(<Method Id="" Execute="Run" Name="N"/>)", fw::kErrComponentIdMismatch, E_FAIL},
        {"two attributes only", R"(<Method Id="A" Execute="Run"/>)", fw::kErrGetTaskComponents, E_POINTER},
        {"publication with a name only", R"(<Method Id="A" Execute="Run" Name="N"><Publication Id="X"/></Method>)",
         fw::kErrGetTaskComponents, E_POINTER},
    };
    for (const auto& c : cases) {
        errors.Clear();
        app->Close();
        WriteAll(UserFile(), std::string("<TAVO><UserConfiguration><Project Name=\"P\"><Tasks>"
                                         "<Task Name=\"T\" Manager=\"RuntimeManager\">") +
                                 c.method + "</Task></Tasks></Project></UserConfiguration></TAVO>");
        ASSERT_EQ(app->LoadUserConfigFile(), S_OK) << c.what;
        HRESULT hr = S_OK;
        // The plain word "failed" also proves that the count was left alone; had the loader
        // written it before failing, the helper would say "failed but counted".
        EXPECT_EQ(Project(u"P", &hr), "failed") << c.what;
        EXPECT_EQ(hr, c.result) << c.what;
        EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{c.reported}) << c.what;
    }
}

TEST_F(SetupLoader, MoreElementsThanARecordCanCountAreRefused) {
    std::string subscriptions;
    subscriptions.reserve(65536 * 20);
    // 65536 is one more than sixteen bits can count. A count cut to that width would become 0 and
    // the subscriptions would silently vanish, so the loader has to refuse the project instead.
    for (int i = 0; i < 65536; ++i) subscriptions += "<Subscription Id=\"S\"/>";
    WriteAll(UserFile(), "<TAVO><UserConfiguration><Project Name=\"P\"><Tasks><Task Name=\"T\" Manager=\"M\">"
                         "<Method Id=\"A\" Execute=\"E\" Name=\"N\">" +
                             subscriptions + "</Method></Task></Tasks></Project></UserConfiguration></TAVO>");
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(Project(u"P", &hr), "failed");
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(SetupLoader, ProjectsAndDefaults) {
    WriteAll(UserFile(), R"(<TAVO><UserConfiguration><Project Name="A"/><Project x="1" y="2"/><Project Name="C"/>
        </UserConfiguration></TAVO>)");
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    int count = -1;
    ASSERT_EQ(app->GetNumProjects(&count), S_OK);
    // The count covers every project element, including the one with two attributes that
    // LoadProject would refuse. Indexes for GetProjectName therefore run over the same three
    // elements, starting at 0.
    EXPECT_EQ(count, 3);
    velmora::com::TaskMem<char16_t> name;
    ASSERT_EQ(app->GetProjectName(2, name.Put()), S_OK);
    EXPECT_EQ(velmora::text::View(name.Get()), u"C");
    velmora::com::TaskMem<char16_t> untouched;
    // The project at index 1 has two attributes, so no name is given, yet the call succeeds and
    // nothing is reported. A caller must check the pointer as well as the result. Index 3 is past
    // the end and is the only failure that reaches the log.
    EXPECT_EQ(app->GetProjectName(1, untouched.Put()), S_OK);
    EXPECT_EQ(untouched.Get(), nullptr);
    EXPECT_EQ(app->GetProjectName(3, untouched.Put()), E_POINTER);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrGetProjectName});

    app->Close();
    EXPECT_EQ(app->GetNumProjects(&count), E_POINTER);

    // Three elements of the kind: one without attributes, which must be passed over, and two of
    // type H1, of which the first is to win.
    WriteAll(SetupFile(), R"(<TAVO><Defaults><HADCP/><HADCP Type="H1" a=" 12" b="-3x" c="q"/>
        <HADCP Type="H1" a="99"/></Defaults></TAVO>)");
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    // The record array holds one record whether or not the type was found, so it is restored with
    // a count of 1. `matched` is what tells the two apart.
    auto defaults = [&](std::u16string type, int& matched) {
        int size = 0;
        Variant v;
        if (FAILED(app->GetSystemDefaults(eHADCP, type.data(), &matched, &size, v.Get()))) return std::string("failed");
        auto records = fw::RestoreRecords<S_DEFAULTS>(v.Get(), 1, size);
        std::string text;
        for (uint16_t i = 0; i < (*records)[0].m_usNumDefaults; ++i)
            text += std::to_string((*records)[0].m_pVariable[i].m_iVariable) + ";";
        fw::FreeRecords(std::span<S_DEFAULTS>(*records));
        return text;
    };
    int matched = -1;
    // Values are read as far as they are numbers: " 12" gives 12, "-3x" gives -3 and "q" gives 0.
    // This is more lenient than the reading of publication sizes, which refuses such texts. The 99
    // of the second H1 element does not appear.
    EXPECT_EQ(defaults(u"H1", matched), "12;-3;0;");
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(defaults(u"H2", matched), "");
    EXPECT_EQ(matched, 0);
}

// --- Saving -------------------------------------------------------------------------------------

TEST_F(SetupLoader, SaveThenLoadRoundTripsBothShippedProjects) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    const std::string velmora = Project(u"Velmora");
    const std::string section = Project(u"SectionbySection");
    ASSERT_EQ(SaveOncePerManager(u"Velmora"), S_OK);
    ASSERT_EQ(SaveOncePerManager(u"SectionbySection"), S_OK);
    // The comparison must see what was written to disk, so the document in memory is dropped
    // first.
    ReloadUserConfig();
    // Everything comes back, the task types included (parameter texts that were absent may come
    // back empty).
    auto normalised = [](const std::string& text) {
        // Brings two texts to a common form. In method lines each absent parameter becomes an
        // empty one, so `~ ~` turns into `"" ""`. The text is then cut into one block per task and
        // the blocks are sorted, because saving manager by manager reorders them. Lines within a
        // block keep their order.
        std::istringstream lines(text);
        std::vector<std::string> tasks;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  Method", 0) == 0)
                for (size_t at; (at = line.find(" ~")) != std::string::npos;) line.replace(at, 2, " \"\"");
            // A line starting with "Task" opens a new block, and the lines after it are added to
            // that block. The text must begin with such a line, since back() needs an entry.
            if (line.rfind("Task", 0) == 0) tasks.emplace_back();
            tasks.back() += line + "\n";
        }
        std::sort(tasks.begin(), tasks.end());
        std::string out;
        for (const auto& t : tasks) out += t;
        return out;
    };
    EXPECT_EQ(normalised(Project(u"Velmora")), normalised(velmora));
    EXPECT_EQ(normalised(Project(u"SectionbySection")), normalised(section));
    // Shows that the loaded text contains a task type at all; otherwise the comparison above would
    // say nothing about types being kept.
    EXPECT_NE(velmora.find("\"Transmit\""), std::string::npos);
    EXPECT_TRUE(errors.Reports().empty());
}

// --- Saving keeps what the operator wrote ------------------------------------------------------

// A user configuration as the loader leaves it (on one line), with comments inside tasks and
// methods, attribute names of its own, a step without parameter texts, a publication without a
// size, and a step whose values come back without names (as a step whose component could not be
// created does).
constexpr char kOperatorsFile[] =
    R"(<?xml version="1.0" encoding="utf-8"?><!--The operator's configuration--><TAVO><UserConfiguration>)"
    R"(<Project Name="P"><Tasks><!--error tasks--><Task Name="Log" Manager="ErrorManager"><!--the log-->)"
    R"(<Method Id="H" Execute="LogError" Name="Error Log"/></Task>)"
    R"(<Task Name="Receive" Manager="DeviceManager" Type="Receive"><Method Id="SerialPort" Execute="ProcessRxData" Name="Port">)"
    R"(<Publication Id="Raw" Type="List"/><!--commands come back here--><Subscription Id="Cmd"/>)"
    R"(<Configuration Port="1" Baud="9600"/></Method><!--kept while its module is missing-->)"
    R"(<Method Comp="Gone" Exec="Run" Called="Missing" P1=""><Configuration Top="0" Left="5" LostEnsembleLimit="10"/>)"
    R"(</Method></Task></Tasks></Project></UserConfiguration></TAVO>)";

// One change to the tasks between load and save, with the text edits it should cause in
// kOperatorsFile. The edits are applied in order, each to the first place where its text is found;
// an empty replacement removes the text.
struct WriterCase {
    const char* what;
    std::function<void(std::vector<velmora::test::TaskSpec>&)> change;  // on the tasks as loaded
    std::vector<std::pair<std::string, std::string>> edits;            // what the file shows of it
};

TEST_F(SetupLoader, ASaveChangesOnlyWhatChangedInTheOperatorsFile) {
    using velmora::test::TaskSpec;
    // Gives the task itself, not a copy, so that a case can alter it. The name has to exist in the
    // list, as the search result is used without a check.
    auto task = [](std::vector<TaskSpec>& tasks, std::u16string_view name) -> TaskSpec& {
        return *std::find_if(tasks.begin(), tasks.end(), [&](const TaskSpec& t) { return t.name == name; });
    };
    // The cases pin how records are matched to the file. Values go by position: the second one
    // arrives as BaudRate but is written to the existing Baud attribute. An existing step gains
    // only the parameter that has text, whereas a new step gets both parameters, even empty. A
    // removed task takes the comments inside it along, while those outside remain.
    const WriterCase cases[] = {
        {"nothing changed", [](auto&) {}, {}},
        {"a value changed, given under another name",
         [&](auto& t) { task(t, u"Receive").steps[0].configuration[1] = {u"BaudRate", u"19200"}; },
         {{R"(Baud="9600")", R"(Baud="19200")"}}},
        {"a value of a step without names changed",
         [&](auto& t) { task(t, u"Receive").steps[1].configuration[2].value = u"20"; },
         {{R"(LostEnsembleLimit="10")", R"(LostEnsembleLimit="20")"}}},
        {"a parameter text where there was none",
         [&](auto& t) { task(t, u"Log").steps[0].param1 = u"X"; },
         {{R"(Name="Error Log"/>)", R"(Name="Error Log" Param1="X"/>)"}}},
        {"a publication's size where there was none",
         [&](auto& t) { task(t, u"Receive").steps[0].publications[0].size = 100; },
         {{R"(Type="List"/>)", R"(Type="List" Size="100"/>)"}}},
        {"a step added at the end of its task",
         [&](auto& t) { task(t, u"Log").steps.push_back(velmora::test::Step(u"H2", u"LogAudit", u"Audit Log")); },
         {{R"(Name="Error Log"/></Task>)",
           R"(Name="Error Log"/><Method Id="H2" Execute="LogAudit" Name="Audit Log" Param1="" Param2=""/></Task>)"}}},
        {"the last step gone: the comment before it stays",
         [&](auto& t) { task(t, u"Receive").steps.pop_back(); },
         {{R"(<Method Comp="Gone" Exec="Run" Called="Missing" P1=""><Configuration Top="0" Left="5" LostEnsembleLimit="10"/></Method>)",
           ""}}},
        {"configuration values no longer given",
         [&](auto& t) { task(t, u"Receive").steps[0].configuration.clear(); },
         {{R"(<Configuration Port="1" Baud="9600"/>)", ""}}},
        {"a task gone and a new one, which follows the project's tasks",
         [&](auto& t) { task(t, u"Log") = TaskSpec{u"Audit", u"ErrorManager", std::nullopt, {}}; },
         {{R"(<Task Name="Log" Manager="ErrorManager"><!--the log--><Method Id="H" Execute="LogError" Name="Error Log"/></Task>)",
           ""},
          {"</Tasks>", R"(<Task Name="Audit" Manager="ErrorManager"/></Tasks>)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->Close();
        WriteAll(UserFile(), kOperatorsFile);
        ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
        int count = 0, size = 0;
        Variant array;
        std::u16string project = u"P";
        ASSERT_EQ(app->LoadProject(project.data(), &count, &size, array.Get()), S_OK);
        auto tasks = velmora::test::ReadTasks(array.Get(), count, size);
        c.change(tasks);
        // One update per manager, as the application manager makes them, then one write.
        std::map<std::u16string, std::vector<TaskSpec>> byManager;
        for (const auto& t : tasks) byManager[t.manager].push_back(t);
        for (const auto& [manager, own] : byManager) {
            // The image carries the pointers of `records`. Count and size are read before Release,
            // which gives up ownership so that the strings are not freed here and by the update as
            // well.
            velmora::test::TaskRecords records(own);
            Variant image = records.Image();
            const int n = records.Count(), bytes = records.Size();
            records.Release();  // the update takes them over
            ASSERT_EQ(app->UpdateProject(project.data(), n, bytes, image.Get()), S_OK);
        }
        ASSERT_EQ(app->SaveUserConfigFile(), S_OK);

        // The whole file is compared byte for byte, so attribute order, comments and spelling
        // count too. The assertion on `at` stops the test if an edit no longer matches
        // kOperatorsFile. The first case has no edits and demands an identical file.
        std::string expected = kOperatorsFile;
        for (const auto& [from, to] : c.edits) {
            const auto at = expected.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            expected.replace(at, from.size(), to);
        }
        EXPECT_EQ(ReadAll(UserFile()), expected);
    }
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(SetupLoader, UpdateReplacesOneManagersTasksAndKeepsTheOthersInPlace) {
    WriteAll(UserFile(), R"(<TAVO><UserConfiguration><Project Name="P"><Tasks>
        <Task Name="A" Manager="ErrorManager"/><Task Name="B" Manager="UIManager"/>
        <Task Name="C" Manager="ErrorManager"/><Task Name="D" Manager="DeviceManager"/>
        </Tasks></Project></UserConfiguration></TAVO>)");
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    // Zero-initialised, so the task has no methods and no stray pointers. The strings are
    // allocated as BSTRs because the update takes the record over together with them.
    S_TASK task{};
    task.m_bstrName = SysAllocString(u"New");
    task.m_bstrManager = SysAllocString(u"ErrorManager");
    task.m_bstrTaskType = SysAllocString(u"Handler");
    Variant v;
    ASSERT_TRUE(fw::BuildRecords(std::span<const S_TASK>(&task, 1), v.Get()));
    ASSERT_EQ(app->UpdateProject(const_cast<char16_t*>(u"P"), 1, sizeof(S_TASK), v.Get()), S_OK);
    // A and C belonged to the ErrorManager and are both gone, although one task was handed in: an
    // update replaces the manager's complete set. B and D keep their order and the new task
    // follows them.
    EXPECT_EQ(Project(u"P"), "Task \"B\" \"UIManager\" ~\nTask \"D\" \"DeviceManager\" ~\nTask \"New\" \"ErrorManager\" \"Handler\"\n");
    // Not written yet: the file still holds the old tasks.
    EXPECT_NE(ReadAll(UserFile()).find("Name=\"A\""), std::string::npos);
    // UpdateProject changes the document in memory only. The file follows with this call, so
    // updates for several managers can share one write.
    ASSERT_EQ(app->SaveUserConfigFile(), S_OK);
    EXPECT_EQ(ReadAll(UserFile()).find("Name=\"A\""), std::string::npos);
}

TEST_F(SetupLoader, RemovalAfterTheLastUpdateIsSavedToo) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    // Every manager but one returns tasks; the one without tasks comes last, then one write.
    ASSERT_EQ(app->RemoveManagerInstance(const_cast<char16_t*>(u"Velmora"), eUIManager), S_OK);
    ASSERT_EQ(app->SaveUserConfigFile(), S_OK);
    ReloadUserConfig();
    const std::string velmora = Project(u"Velmora");
    EXPECT_EQ(velmora.find("\"UIManager\" ~\n  Method \"TransectControl\""), std::string::npos);
    EXPECT_EQ(velmora.find("Task \"UpdateDisplay\""), std::string::npos);
    EXPECT_NE(velmora.find("Task \"LogError\""), std::string::npos);
    // The other project has a task of the same name, which must survive: a removal is limited to
    // the project it names.
    EXPECT_NE(Project(u"SectionbySection").find("Task \"UpdateDisplay\""), std::string::npos);

    // The same kind fails for a project that exists and succeeds for one that does not, where
    // there is nothing to remove. Neither case adds a report.
    EXPECT_EQ(app->RemoveManagerInstance(const_cast<char16_t*>(u"Velmora"), 5), E_FAIL);
    EXPECT_EQ(app->RemoveManagerInstance(const_cast<char16_t*>(u"Nowhere"), 5), S_OK);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(SetupLoader, ReadOnlyOrMissingFileIsNotWrittenAndTheOperatorIsTold) {
    velmora::ui::Application gui;
    velmora::ui::ScriptedMessageBoxes boxes;
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    const std::string before = ReadAll(UserFile());
    // Gives the save a real change to write, so an unchanged file shows that the write was held
    // back and not that there was nothing to do.
    ASSERT_EQ(app->RemoveManagerInstance(const_cast<char16_t*>(u"Velmora"), eErrorManager), S_OK);
    fsys::permissions(UserFile(), fsys::perms::owner_read | fsys::perms::group_read | fsys::perms::others_read);
    // The result is S_OK although nothing was saved. A caller learns of it only through the
    // notice, which is why the boxes are counted below.
    EXPECT_EQ(app->SaveUserConfigFile(), S_OK);
    EXPECT_EQ(ReadAll(UserFile()), before);

    // Write permission returns before the file is removed, so the second save deals with a missing
    // file and nothing else. The save must not create a new one.
    fsys::permissions(UserFile(), fsys::perms::owner_write, fsys::perm_options::add);
    fsys::remove(UserFile());
    EXPECT_EQ(app->SaveUserConfigFile(), S_OK);
    EXPECT_FALSE(fsys::exists(UserFile()));

    // Once per call: an OK box without owner and with the default caption.
    const auto seen = boxes.Seen();
    // Two saves, two boxes: unlike the parse error, this notice is repeated each time. The text is
    // the same for a read-only and for a missing file.
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& box : seen) {
        EXPECT_EQ(box.text, u"Configuration file is Read-Only. Configuration parameters cannot be saved.");
        EXPECT_EQ(box.owner, 0u);
        EXPECT_EQ(box.caption, u"");
        EXPECT_EQ(box.buttons, std::vector<int>{velmora::ui::IDOK});
    }
}

TEST_F(SetupLoader, WithoutAUserInterfaceTheNoticeGoesToTheDiagnosticOutput) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    fsys::remove(UserFile());
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->SaveUserConfigFile(), S_OK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Configuration file is Read-Only"), std::string::npos);
}

TEST_F(SetupLoader, SetupFileIsNeverWrittenOverTheUserConfiguration) {
    InstallShipped();
    const std::string before = ReadAll(UserFile());
    // The document in memory is now the setup file. Saving it would replace the operator's
    // projects with registrations, so the save fails and reports, in contrast to the read-only
    // case, which returns S_OK.
    ASSERT_EQ(app->LoadTAVOSetupFile(), S_OK);
    EXPECT_EQ(app->SaveUserConfigFile(), E_FAIL);
    EXPECT_EQ(ReadAll(UserFile()), before);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrSaveProject});
}

TEST_F(SetupLoader, FailedUpdateLeavesTheDocumentAsItWas) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    const std::string before = Project(u"Velmora");
    S_TASK task{};
    // The length is given because the string contains a zero: "bad", the zero and "name" make 3 +
    // 1 + 4 = 8 characters. SysAllocString would stop at the zero and produce the valid name
    // "bad". XML has no way to write this character.
    task.m_bstrName = SysAllocStringLen(u"bad\0name", 8);  // a zero character no file can carry
    task.m_bstrManager = SysAllocString(u"ErrorManager");
    Variant v;
    ASSERT_TRUE(fw::BuildRecords(std::span<const S_TASK>(&task, 1), v.Get()));
    EXPECT_EQ(app->UpdateProject(const_cast<char16_t*>(u"Velmora"), 1, sizeof(S_TASK), v.Get()), E_FAIL);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrSaveProject});
    // A successful update would have removed the existing ErrorManager tasks. They must all still
    // be there, so a failure may not leave the project with the old tasks gone and the new one
    // absent.
    EXPECT_EQ(Project(u"Velmora"), before);
}

TEST_F(SetupLoader, EveryConfigurationValueIsKeptWhateverItsName) {
    WriteAll(UserFile(), "<TAVO><UserConfiguration/></TAVO>");
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    S_TASK task{};
    task.m_bstrName = SysAllocString(u"T");
    task.m_bstrManager = SysAllocString(u"RuntimeManager");
    task.m_usNumMethods = 1;
    // The arrays come from AllocRecordArray because the call that receives the record takes them
    // over.
    task.m_pMethods = fw::AllocRecordArray<S_METHOD>(1);
    S_METHOD& m = task.m_pMethods[0];
    m.m_bstrId = SysAllocString(u"Id");
    // Names that cannot all become attributes as they stand: XML forbids the same attribute twice
    // in one element and a name starting with a digit, and one name is null. The values 0 to 4
    // equal their index, so a lost or displaced value shows at once.
    const char16_t* names[] = {u"Top", u"Top", nullptr, u"1bad", u"Top_1"};
    m.m_usNumParameter = 5;
    m.m_pConfiguration = fw::AllocRecordArray<S_PARAMETER>(5);
    for (int i = 0; i < 5; ++i) {
        m.m_pConfiguration[i].m_bstrName = names[i] ? SysAllocString(names[i]) : nullptr;
        m.m_pConfiguration[i].m_bstrValue = SysAllocString(velmora::text::Format(u"%d", i).c_str());
    }
    Variant v;
    ASSERT_TRUE(fw::BuildRecords(std::span<const S_TASK>(&task, 1), v.Get()));
    // The project does not exist yet and is created. No SaveUserConfigFile follows, so the reload
    // below also shows that SaveProject writes the file itself.
    ASSERT_EQ(app->SaveProject(const_cast<char16_t*>(u"New"), 1, sizeof(S_TASK), v.Get()), S_OK);
    ReloadUserConfig();
    // All five values return in order whatever their names became. The step's null texts come back
    // empty, while the task type that was not set stays absent.
    EXPECT_EQ(Project(u"New"), "Task \"T\" \"RuntimeManager\" ~\n  Method \"Id\" \"\" \"\" \"\" \"\"\n"
                               "    Cfg \"0\"\n    Cfg \"1\"\n    Cfg \"2\"\n    Cfg \"3\"\n    Cfg \"4\"\n");
}

TEST_F(SetupLoader, SaveProjectRefusesWhatItCannotRestore) {
    InstallShipped();
    ASSERT_EQ(app->LoadUserConfigFile(), S_OK);
    Variant text;
    // A variant with a plain string in place of a record array. The count and size passed along
    // look right, so the refusal must come from the variant's content.
    text.Get()->vt = VT_BSTR;
    text.Get()->bstrVal = SysAllocString(u"not records");
    EXPECT_EQ(app->SaveProject(const_cast<char16_t*>(u"Velmora"), 1, sizeof(S_TASK), text.Get()), E_FAIL);
    // The variant is emptied even though the call failed. The caller gives up its content in both
    // outcomes and must not use or free the string afterwards.
    EXPECT_EQ(text.Type(), VT_EMPTY);
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrRestoreArray});
}

}  // namespace
