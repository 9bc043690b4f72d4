// Every method name of the configuration reaches a method that exists. Read as the set-up loader
// reads them (attributes by position), the task steps of every configuration file under config/
// name their behaviour: a manager, or a component registered in the setup file for the task's
// manager (the device manager's by their kind: port, device or instrument behaviour). Each step's
// method must be one its behaviour holds, and a "SetTask" step must name a task of the manager it
// calls. A scratch copy with misspelt names is caught the same way, and the real managers report
// each of its misspelt names once in the error log as soon as the project loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "link/devices/generic_device.h"
#include "link/include/generic_port.h"
#include "link/sensors/generic_instrument.h"
#include "managers/core/behavior_methods.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/integration/integration_support.h"
#include "tests/managers/core/eventually.h"

using namespace velmora;
using namespace velmora::test;
using velmora::com::ComPtr;
namespace fsys = std::filesystem;

namespace {

constexpr std::u16string_view kManagers[] = {u"ErrorManager", u"RuntimeManager", u"DeviceManager", u"CommandManager",
                                             u"UIManager"};

// The value at a position of an element's attributes ("" where it has none there).
std::u16string At(const xml::Node& element, size_t position) {
    const auto attribute = element.AttributeAt(position);
    return attribute ? attribute->value : std::u16string();
}

bool IsManager(std::u16string_view name) {
    return std::find(std::begin(kManagers), std::end(kManagers), name) != std::end(kManagers);
}

// A task step and where it stands, for the failure messages.
struct Step {
    std::string where;  // file, project, task and step
    std::u16string manager, task, id, method, param1;
};

// The steps of every task of a configuration file: the projects' tasks and the setup file's
// start-up tasks.
std::vector<Step> StepsOf(const fsys::path& file, const xml::Document& document) {
    std::vector<Step> steps;
    auto read = [&](const xml::Node& task, const std::u16string& project) {
        for (const xml::Node& method : task.SelectNodes(u"Method")) {
            Step step{file.filename().string() + ", project \"" + text::ToUtf8(project) + "\", task \"" +
                          text::ToUtf8(At(task, 0)) + "\", step \"" + text::ToUtf8(At(method, 2)) + "\"",
                      At(task, 1), At(task, 0), At(method, 0), At(method, 1), At(method, 3)};
            steps.push_back(std::move(step));
        }
    };
    for (const xml::Node& project : document.SelectNodes(u"TAVO/UserConfiguration/Project"))
        for (const xml::Node& task : project.SelectNodes(u"Tasks/Task")) read(task, At(project, 0));
    for (const xml::Node& task : document.SelectNodes(u"TAVO/StartupMandatory/Tasks/Task")) read(task, u"(start-up)");
    return steps;
}

// Every step of the configuration files in `folder` whose method its behaviour does not hold, or
// whose task hand-over names no task of the manager it calls, each named with where it stands.
std::vector<std::string> MisnamedSteps(const fsys::path& folder) {
    auto setup = xml::Document::Create();
    if (!setup->LoadFile(folder / "TAVO_CE_Setup.xml")) return {"the setup file cannot be read"};
    // Registered components of each section: identifier -> behaviour ProgID.
    std::map<std::u16string, std::map<std::u16string, std::u16string>> registered;
    for (const xml::Node& section : setup->SelectNodes(u"TAVO/Registration/*")) {
        for (const xml::Node& component : section.SelectNodes(u"Component")) {
            std::u16string progId = At(component, 1);
            if (section.Name() == u"DeviceManager") {
                // The device manager makes a behaviour of the component's kind, which creates the
                // component's driver.
                const std::u16string kind = text::ToUpper(At(component, 2));
                progId = kind == u"PORT"     ? kGenericPortProgId
                         : kind == u"DEVICE" ? kGenericDeviceProgId
                                             : kGenericInstrumentProgId;
            }
            registered[section.Name()][At(component, 0)] = progId;
        }
    }

    std::vector<std::string> problems;
    std::map<std::u16string, ComPtr<IBehaviorMethods>> behaviours;  // by ProgID, made once
    for (const auto& entry : fsys::directory_iterator(folder)) {
        if (entry.path().extension() != ".xml") continue;
        auto document = xml::Document::Create();
        if (!document->LoadFile(entry.path())) {
            problems.push_back(entry.path().filename().string() + " cannot be read");
            continue;
        }
        const std::vector<Step> steps = StepsOf(entry.path(), *document);
        // The tasks of each manager in each file and project, for the hand-overs.
        std::set<std::pair<std::string, std::u16string>> tasks;
        auto projectOf = [](const Step& step) { return step.where.substr(0, step.where.find(", task")); };
        for (const Step& step : steps) tasks.insert({projectOf(step), step.manager + u"/" + step.task});

        for (const Step& step : steps) {
            // The command manager runs no chain: its task only names the command behaviour, which
            // is reached by "Do".
            if (step.manager == u"CommandManager") continue;
            const std::u16string progId =
                IsManager(step.id) ? registered[u"Application"][step.id] : registered[step.manager][step.id];
            if (progId.empty()) {
                problems.push_back(step.where + ": no behaviour is registered as \"" + text::ToUtf8(step.id) + "\"");
                continue;
            }
            if (step.method == u"SetTask" && IsManager(step.id) &&
                !tasks.count({projectOf(step), step.id + u"/" + step.param1}))
                problems.push_back(step.where + ": \"" + text::ToUtf8(step.id) + "\" has no task \"" +
                                   text::ToUtf8(step.param1) + "\"");
            auto [known, fresh] = behaviours.try_emplace(progId);
            if (fresh) {
                ComPtr<IBehavior> behaviour;
                if (SUCCEEDED(com::CreateInstance(progId, &behaviour)) && behaviour)
                    behaviour->QueryInterface(IBehaviorMethods::kIID, known->second.PutVoid());
            }
            if (!known->second) {
                problems.push_back(step.where + ": " + text::ToUtf8(progId) + " lists no methods");
                continue;
            }
            std::u16string method = step.method;
            if (known->second->HasMethod(method.data(), 0) != S_OK)
                problems.push_back(step.where + ": " + text::ToUtf8(progId) + " has no method \"" +
                                   text::ToUtf8(step.method) + "\"");
        }
    }
    return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

std::string ReadText(const fsys::path& file) { return fs::ReadFile(file).value_or(""); }

void Misspell(const fsys::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadText(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    ASSERT_TRUE(fs::WriteFileAtomic(file, text));
}

class MethodNames : public ::testing::Test {
protected:
    void SetUp() override {
        fsys::create_directories(windows);
        for (const auto& file : fsys::directory_iterator(SourceDir() / "config"))
            if (file.path().extension() == ".xml") fsys::copy_file(file.path(), windows / file.path().filename());
    }

    // A device step's method, a manager step's hand-over method and a hand-over's task, each
    // misspelt once in the moving-boat project.
    void MisspellScratchCopy() {
        const fsys::path config = windows / "CE_Configuration.xml";
        Misspell(config, "Execute=\"ProcessRxData\" Name=\"ADCP Device\"",
                 "Execute=\"ProcesRxData\" Name=\"ADCP Device\"");
        Misspell(config, "Execute=\"SetTask\" Name=\"DeviceManager\" Param1=\"RecordData\"",
                 "Execute=\"SetTsk\" Name=\"DeviceManager\" Param1=\"RecordData\"");
        Misspell(config, "Param1=\"UpdateDisplay\"", "Param1=\"UpdateDisplays\"");
    }

    TestRoot root;
    const fsys::path windows = root.path() / "Windows";
};

}  // namespace

TEST_F(MethodNames, EveryStepOfTheShippedConfigurationNamesAMethodItsBehaviourHolds) {
    FakeErrorManager errors;
    const std::vector<std::string> problems = MisnamedSteps(windows);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    EXPECT_TRUE(errors.Reports().empty());
}

// A scratch copy of the configuration with a misspelt method (a device step's), a misspelt
// hand-over method (a manager step's) and a hand-over to a task that does not exist: the check
// names each step.
TEST_F(MethodNames, AMisspeltNameOfAScratchConfigurationIsToldByTheCheck) {
    MisspellScratchCopy();
    FakeErrorManager errors;
    const std::vector<std::string> problems = MisnamedSteps(windows);
    const std::vector<std::string> expected = {
        "CE_Configuration.xml, project \"Velmora\", task \"ReceiveData\", step \"ADCP Device\": "
        "TAVO_Units.GenericDevice.1 has no method \"ProcesRxData\"",
        "CE_Configuration.xml, project \"Velmora\", task \"ProcessEnsembles\", step \"UIManager\": "
        "\"UIManager\" has no task \"UpdateDisplays\"",
        "CE_Configuration.xml, project \"Velmora\", task \"ProcessEnsembles\", step \"DeviceManager\": "
        "TAVO_Hardware.DeviceManager.1 has no method \"SetTsk\""};
    for (const std::string& line : expected)
        EXPECT_EQ(std::count(problems.begin(), problems.end(), line), 1) << line << "\nin:\n" << Joined(problems);
}

// The same scratch copy on the real managers, as the program starts them (no main window: the
// user-interface manager hosts no control): each misspelt method is in the error log once as soon
// as the project has loaded, before any chain has run, and never again while the chain that holds
// one runs or at the close.
TEST_F(MethodNames, AMisspeltMethodOfAScratchConfigurationIsReportedOnceAtStart) {
    MisspellScratchCopy();
    ComPtr<IAppManager> hub;
    ASSERT_EQ(com::CreateInstance(kAppManagerProgId, &hub), S_OK);
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    const fsys::path errorLog = windows / "ErrorLog.txt";
    const std::string device = "unknown method name \"ProcesRxData\" sent to \"ADCP Device\"";
    const std::string manager = "unknown method name \"SetTsk\" sent to \"DeviceManager\"";
    auto count = [&](const std::string& what) {
        std::istringstream lines(ReadText(errorLog));
        int n = 0;
        for (std::string line; std::getline(lines, line);) n += line.find(what) != std::string::npos ? 1 : 0;
        return n;
    };
    // So is the task name the hand-over to the display misspells.
    const std::string task = "unknown task name \"UpdateDisplays\" sent to \"UIManager\" by the task \"ProcessEnsembles\"";
    ASSERT_TRUE(Eventually([&] { return count(device) == 1 && count(manager) == 1 && count(task) == 1; }))
        << ReadText(errorLog);

    // The runtime chain, which ends in the misspelt hand-over, runs three times over something
    // that is no ensemble (the discharge behaviour reports each: the error log writes the failure
    // once and counts its repeats).
    ULONG* store = nullptr;
    hub->GetMemoryManager(&store);
    IUnknown* unknown = nullptr;
    hub->GetManager(eRuntimeManagerBase, &unknown);
    ComPtr<IManagerBehavior> runtime = ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(unknown));
    std::u16string processing = u"ProcessEnsembles";
    for (int i = 0; i < 3; ++i) {
        const std::string junk = "no ensemble";
        store::MessagePtr m =
            store::MakeMessage(reinterpret_cast<const BYTE*>(junk.data()), static_cast<ULONG>(junk.size()));
        ASSERT_TRUE(reinterpret_cast<CMemoryManager*>(store)->AddMessage(u"Ensembles", m.get()));
        m.release();
        ASSERT_EQ(runtime->SetTask(processing.data()), S_OK);
    }
    const std::string codec = "Failed in method call to the codec";
    ASSERT_TRUE(Eventually([&] { return count(codec) == 1; })) << ReadText(errorLog);
    ASSERT_EQ(hub->SaveProject(nullptr, TRUE), S_OK);
    // At the close, the repeats that came before it are counted in one line.
    const int codecLines = count(codec);
    EXPECT_TRUE(codecLines == 1 || (codecLines == 2 && count("| Msg: the same failure came again ") == 1))
        << ReadText(errorLog);
    EXPECT_EQ(count(device), 1) << ReadText(errorLog);
    EXPECT_EQ(count(manager), 1) << ReadText(errorLog);
    EXPECT_EQ(count(task), 1) << ReadText(errorLog);
    EXPECT_EQ(count("unknown method name"), 2) << ReadText(errorLog);
}
