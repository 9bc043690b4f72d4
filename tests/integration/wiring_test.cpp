// The names that wire the steps of the shipped configuration to one another, each misspelt in turn
// in both projects: the task a step posts and the tasks posted by name, the manager of every task,
// the component of every step and its method, the arrays every step publishes (name, kind, size)
// and reads, and the port and device the instrument names. The real managers, as the program
// starts them, tell each misspelling in the error log when the project loads, before any chain has
// run; the configuration as shipped loads with no such line.
//
// Two kinds of names are told elsewhere: those of the error log's own task (the log is not written
// then: the terminal says it, tests/managers/faults), and those only the user-interface control
// reads (its method and the port behaviours of its configuration: the control tells them when it
// starts, tests/pages/toolkit/tab_control), since no control is hosted here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/include/ui_manager.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/integration/integration_support.h"
#include "tests/managers/core/eventually.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::test;
using velmora::com::ComPtr;
namespace fsys = std::filesystem;

namespace {

// What a wiring fault's line says, whichever name it is about.
constexpr std::string_view kWiringPhrases[] = {
    "unknown task name",     "unknown array name",   "names no array", "is read by no step",
    "nor \"Queue\"",         "no size of 1 message", "is published by", "is given to \"",
    "unknown component",     "did not create",       "the instrument \"", "unknown method name",
    "unknown behaviour name", "no whole number of 1 message"};

bool IsWiringLine(const std::string& line) {
    for (std::string_view phrase : kWiringPhrases)
        if (line.find(phrase) != std::string::npos) return true;
    return false;
}

// Sizes of a publication that name no number of messages: a number and more, none, below 1, empty.
constexpr std::u16string_view kUnreadableSizes[] = {u"1k", u"0", u"-1", u"", u"1.5", u"4294967297"};

// The error log's own task: misspelt, its lines go to the terminal.
constexpr std::u16string_view kErrorLogTask = u"LogError";
// A task the program posts by name (the error analyzer, for every audit record).
constexpr std::u16string_view kPostedByTheProgram = u"LogAudit";

std::u16string At(const xml::Node& element, size_t position) {
    const auto attribute = element.AttributeAt(position);
    return attribute ? attribute->value : std::u16string();
}

// A name misspelt: one of its characters left out, the last for the first name, the one before it for
// the next, and so on, so that one name misspelt at two places reads differently at each (a
// behaviour tells a name it does not hold once).
std::u16string Misspelt(std::u16string_view name, size_t variant) {
    std::u16string misspelt(name);
    if (!misspelt.empty()) misspelt.erase(misspelt.size() - 1 - variant % misspelt.size(), 1);
    return misspelt;
}

// One wiring name of the shipped configuration, where it stands, what it becomes and what the
// error log then says (a part of the line).
struct Misspelling {
    std::string where;
    size_t task = 0;
    std::optional<size_t> step;
    std::u16string child;  // "Publication" or "Subscription" of the step, or none
    size_t childIndex = 0;
    size_t position = 0;   // the attribute's
    std::u16string value;  // what it becomes
    std::string told;
    int times = 1;         // the lines that say it (a task name: one for each step that posts it)
};

xml::Node ProjectOf(const xml::Document& document, std::u16string_view project) {
    for (const xml::Node& node : document.SelectNodes(u"TAVO/UserConfiguration/Project"))
        if (At(node, 0) == project) return node;
    return {};
}

std::string Quoted(std::u16string_view text) { return "\"" + text::ToUtf8(text) + "\""; }

// Every wiring name of a project of the shipped configuration, misspelt.
std::vector<Misspelling> WiringNames(const xml::Document& document, std::u16string_view project) {
    std::vector<Misspelling> cases;
    const std::vector<xml::Node> tasks = ProjectOf(document, project).SelectNodes(u"Tasks/Task");
    // The tasks a step posts, by manager and name, and the port and device behaviours an instrument
    // names.
    std::map<std::pair<std::u16string, std::u16string>, int> posted;
    std::set<std::u16string> ports, devices;
    for (const xml::Node& task : tasks) {
        for (const xml::Node& step : task.SelectNodes(u"Method")) {
            if (At(step, 1) == u"SetTask") ++posted[{At(step, 0), At(step, 3)}];
            if (At(step, 0) != u"Instrument") continue;
            ports.insert(At(step, 3));
            devices.insert(At(step, 4));
        }
    }

    const auto misspell = [&cases](std::u16string_view name) { return Misspelt(name, cases.size()); };
    for (size_t t = 0; t < tasks.size(); ++t) {
        const std::u16string taskName = At(tasks[t], 0), manager = At(tasks[t], 1);
        if (taskName == kErrorLogTask) continue;
        const std::string inTask = text::ToUtf8(project) + ", task " + Quoted(taskName);
        auto add = [&](std::string what, std::optional<size_t> step, std::u16string child, size_t childIndex,
                       size_t position, std::u16string value, std::string told) {
            cases.push_back({inTask + ": " + what, t, step, std::move(child), childIndex, position, std::move(value),
                             std::move(told)});
        };
        add("its manager", std::nullopt, {}, 0, 1, misspell(manager), "is given to " + Quoted(misspell(manager)));
        if (posted.contains({manager, taskName}) || taskName == kPostedByTheProgram) {
            add("its name", std::nullopt, {}, 0, 0, misspell(taskName),
                "unknown task name " + Quoted(taskName) + " sent to " + Quoted(manager));
            cases.back().times = std::max(posted[{manager, taskName}], 1);
        }

        const std::vector<xml::Node> steps = tasks[t].SelectNodes(u"Method");
        for (size_t m = 0; m < steps.size(); ++m) {
            const xml::Node& step = steps[m];
            const std::u16string id = At(step, 0), method = At(step, 1), name = At(step, 2);
            const std::string inStep = "step " + Quoted(name) + ", ";
            add(inStep + "component", m, {}, 0, 0, misspell(id), "unknown component " + Quoted(misspell(id)));
            // The command manager's step names no method; the control's is the control's to tell.
            if (!method.empty() && manager != u"UIManager")
                add(inStep + "method", m, {}, 0, 1, misspell(method), "unknown method name " + Quoted(misspell(method)));
            if (method == u"SetTask")
                add(inStep + "task posted", m, {}, 0, 3, misspell(At(step, 3)),
                    "unknown task name " + Quoted(misspell(At(step, 3))) + " sent to " + Quoted(id));
            if (id == u"Instrument") {
                add(inStep + "its port", m, {}, 0, 3, misspell(At(step, 3)),
                    "names the port " + Quoted(misspell(At(step, 3))));
                add(inStep + "its device", m, {}, 0, 4, misspell(At(step, 4)),
                    "names the device " + Quoted(misspell(At(step, 4))));
            }
            // A step another step names by its name: the instrument's port and device.
            if (ports.contains(name)) add(inStep + "its name", m, {}, 0, 2, misspell(name), "names the port " + Quoted(name));
            if (devices.contains(name))
                add(inStep + "its name", m, {}, 0, 2, misspell(name), "names the device " + Quoted(name));
            const std::vector<xml::Node> publications = step.SelectNodes(u"Publication");
            for (size_t k = 0; k < publications.size(); ++k) {
                const std::u16string array = At(publications[k], 0), kind = At(publications[k], 1);
                add(inStep + "publication " + Quoted(array), m, u"Publication", k, 0, misspell(array),
                    "the array " + Quoted(misspell(array)) + " that " + Quoted(name) + " publishes in the task " +
                        Quoted(taskName) + " is read by no step");
                add(inStep + "kind of " + Quoted(array), m, u"Publication", k, 1, misspell(kind),
                    "is of the kind " + Quoted(misspell(kind)));
                // A size that is no whole number of 1 message or more, each kind in turn.
                const std::u16string size(kUnreadableSizes[cases.size() % std::size(kUnreadableSizes)]);
                add(inStep + "size of " + Quoted(array), m, u"Publication", k, 2, size,
                    "the array " + Quoted(array) + " that " + Quoted(name) + " publishes in the task " +
                        Quoted(taskName) + " is given Size=" + Quoted(size) +
                        ", which is no whole number of 1 message or more: the value is refused and the array is made "
                        "to hold at most 100");
            }
            const std::vector<xml::Node> subscriptions = step.SelectNodes(u"Subscription");
            for (size_t k = 0; k < subscriptions.size(); ++k) {
                const std::u16string array = At(subscriptions[k], 0);
                add(inStep + "subscription " + Quoted(array), m, u"Subscription", k, 0, misspell(array),
                    "unknown array name " + Quoted(misspell(array)) + " read by " + Quoted(name));
            }
        }
    }
    return cases;
}

class Wiring : public ::testing::Test {
protected:
    void SetUp() override {
        StartHubOnShippedConfiguration(windows, hub);
        if (HasFatalFailure()) return;
        // As the program sets it up before the project loads (without a main window: it hosts no
        // control), so that it knows its registered components.
        IUnknown* ui = nullptr;
        hub->GetManager(eUIManager, &ui);
        ComPtr<IUIManager> screens;
        ASSERT_TRUE(ui && SUCCEEDED(ui->QueryInterface(IUIManager::kIID, screens.PutVoid())));
        ASSERT_EQ(screens->Setup(nullptr, 0, 0, 0, nullptr), S_OK);
    }
    void TearDown() override {
        if (hub) hub->SaveProject(nullptr, TRUE);
    }

    std::vector<std::string> LogLines() const {
        std::istringstream text(fs::ReadFile(windows / "ErrorLog.txt").value_or(""));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // Loads the project as the configuration folder now has it and gives the wiring lines the
    // error log holds for that load: every report made before a mark reported after the load has
    // reached the log once the mark has.
    std::vector<std::string> Load(std::u16string_view project) {
        const size_t before = LogLines().size();
        // The set-up loader keeps the files it read for the process: it reads them again, as a
        // start of the program does.
        ComPtr<IApplication> loader;
        EXPECT_EQ(com::CreateInstance(kApplicationProgId, &loader), S_OK);
        if (loader) loader->Close();
        std::u16string name(project);
        EXPECT_EQ(hub->LoadProject(name.data()), S_OK);
        const std::string mark = "the load of the case " + std::to_string(++loads) + " has been told";
        ReportError(0, 0, text::FromUtf8(mark));
        std::vector<std::string> told;
        EXPECT_TRUE(Eventually([&] {
            const std::vector<std::string> lines = LogLines();
            told.clear();
            for (size_t i = before; i < lines.size(); ++i) {
                if (lines[i].find(mark) != std::string::npos) return true;
                if (IsWiringLine(lines[i])) told.push_back(lines[i]);
            }
            return false;
        })) << "the mark never reached the error log";
        return told;
    }

    std::string LinesFrom(size_t first) const {
        const std::vector<std::string> lines = LogLines();
        return Joined({lines.begin() + static_cast<ptrdiff_t>(std::min(first, lines.size())), lines.end()});
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }

    // Each wiring name of the project misspelt in turn in a copy of the shipped configuration.
    void EachMisspeltNameIsToldAtLoad(std::u16string_view project) {
        const fsys::path shipped = SourceDir() / "config" / "CE_Configuration.xml";
        auto document = xml::Document::Create();
        ASSERT_TRUE(document->LoadFile(shipped));
        const std::vector<Misspelling> cases = WiringNames(*document, project);
        ASSERT_GT(cases.size(), 50u);
        for (const Misspelling& c : cases) {
            SCOPED_TRACE(c.where);
            auto copy = xml::Document::Create();
            ASSERT_TRUE(copy->LoadFile(shipped));
            xml::Node element = ProjectOf(*copy, project).SelectNodes(u"Tasks/Task")[c.task];
            if (c.step) element = element.SelectNodes(u"Method")[*c.step];
            if (!c.child.empty()) element = element.SelectNodes(c.child)[c.childIndex];
            const auto attribute = element.AttributeAt(c.position);
            ASSERT_TRUE(attribute);
            ASSERT_TRUE(element.SetAttribute(attribute->name, c.value));
            ASSERT_TRUE(copy->Save(windows / "CE_Configuration.xml"));

            const size_t before = LogLines().size();
            const std::vector<std::string> told = Load(project);
            int matches = 0;
            for (const std::string& line : told) matches += line.find(c.told) != std::string::npos ? 1 : 0;
            EXPECT_EQ(matches, c.times) << "told: " << c.told << "\nthe load's wiring lines:\n" << Joined(told)
                                        << "every line since the load began:\n" << LinesFrom(before);
        }
    }

    TestRoot root;
    const fsys::path windows = root.path() / "Windows";
    ComPtr<IAppManager> hub;
    int loads = 0;
};

}  // namespace

TEST_F(Wiring, TheShippedConfigurationLoadsWithoutAWiringFault) {
    for (std::u16string_view project : {u"Velmora", u"SectionbySection"}) {
        SCOPED_TRACE(text::ToUtf8(project));
        const std::vector<std::string> told = Load(project);
        EXPECT_TRUE(told.empty()) << Joined(told);
    }
}

TEST_F(Wiring, EachMisspeltNameOfTheMovingBoatProjectIsToldAtLoad) { EachMisspeltNameIsToldAtLoad(u"Velmora"); }

TEST_F(Wiring, EachMisspeltNameOfTheSectionBySectionProjectIsToldAtLoad) {
    EachMisspeltNameIsToldAtLoad(u"SectionbySection");
}
