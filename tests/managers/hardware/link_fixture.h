// What the device manager's program-level tests share: a fresh device root holding the shipped
// setup file (its user-interface manager replaced by the probe) and schemas, a user configuration
// written by the test, the real application manager, and helpers to read what the link published.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/hardware/probe_manager.h"
#include "tests/support/test_support.h"

namespace velmora::test {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
// Writes the file whole, making its folder.
void WriteText(const std::filesystem::path& file, const std::string& text);
// What the ensemble codec hands out for the bytes given in chunks as large as the port reads them:
// every intact ensemble and every status record, in order.
std::vector<Bytes> CodecOutput(const Bytes& bytes);
// Threads of this process.
int ThreadCount();
// A user configuration with one project "Velmora" holding the given task elements.
std::u16string Project(std::u16string_view tasks);
// The playback task: the file port reading `devicePath`, the device publishing to "Ensembles".
std::u16string PlaybackProject(std::u16string_view devicePath);

// The shipped setup file, schemas and configuration in the device root's "Windows" folder, the
// user-interface manager of the setup file replaced by the probe.
void InstallShippedConfiguration(const std::filesystem::path& root);

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A link to the recording under "My Documents" of the device root.
    void PlaceRecording(const std::filesystem::path& recording, const std::string& name);
    void WriteUserConfiguration(std::u16string_view text);
    // Create, InitManagers and LoadProject("Velmora"), as the main program does.
    void StartProgram();
    // SaveProject with the close flag: the managers give back their tasks and are uninitialised.
    void StopProgram();
    // Resumes reception of the named port as a control does: the device manager lists the port by
    // its name, and the port is told "ConfigurePort" 2.
    void StartReception(std::u16string_view port);
    // A component of the runtime manager in the setup file, before StartProgram.
    void AddRuntimeComponent(const std::string& id, std::u16string_view progId);
    // The runtime manager's behaviour of that name as the interface asked for; null without one.
    template <typename Interface>
    com::ComPtr<Interface> RuntimeBehavior(std::u16string_view name) {
        com::ComPtr<Interface> found;
        if (IBehavior* behavior = RuntimeBehaviorNamed(name))
            behavior->QueryInterface(Interface::kIID, found.PutVoid());
        return found;
    }
    IBehavior* DeviceManager();
    int ProbeCount();
    void ResetProbe();
    std::vector<Bytes> Published(const char16_t* array);
    // The runtime manager's one behaviour of that name (lent by its task list), or null.
    IBehavior* RuntimeBehaviorNamed(std::u16string_view name);

    TestRoot root;
    FakeErrorManager errors;
    CMemoryManager store;
    com::ComPtr<IAppManager> hub;
    com::ComPtr<IEndOfDataProbe> probe;
    int probeBase = 0;
};

}  // namespace velmora::test
