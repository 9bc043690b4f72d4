// A set-up loader for the application manager's tests: registered in-process under the set-up
// loader's class identifier for the owner's lifetime, it answers from a script and records every
// call that reads or changes the project.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/application.h"
#include "tests/managers/core/task_records.h"

namespace velmora::test {

using ComponentValues = std::vector<std::u16string>;

struct LoaderScript {
    // Registered components by section (eAppManager for the application, 0..4 for the managers).
    std::map<int, std::vector<ComponentValues>> registered;
    std::vector<ComponentValues> startup;
    // Tasks by project name.
    std::map<std::u16string, std::vector<TaskSpec>> projects;
    // Projects the user configuration does not give: LoadProject hands out their tasks of
    // `projects` as the start-up tasks, and answers S_FALSE.
    std::vector<std::u16string> refused;
    bool userConfigLoads = true;
    // What SaveUserConfigFile answers.
    HRESULT saveResult = S_OK;
};

struct LoaderUpdate {
    std::u16string project;
    std::vector<TaskSpec> tasks;
};

class FakeLoader {
public:
    explicit FakeLoader(LoaderScript script);
    ~FakeLoader();
    FakeLoader(const FakeLoader&) = delete;
    FakeLoader& operator=(const FakeLoader&) = delete;

    // The calls in order: "LoadTAVOSetupFile", "LoadUserConfigFile", "LoadProject <name>",
    // "UpdateProject <name>", "RemoveManagerInstance <name> <id>", "SaveUserConfigFile", "Close",
    // "SaveProject <name>".
    std::vector<std::string> Calls() const;
    std::vector<LoaderUpdate> Updates() const;
};

}  // namespace velmora::test
