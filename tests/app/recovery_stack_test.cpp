// "Re-Connect!" through the framework: the application manager brings up the shipped project with
// the real device manager, whose serial port behaviour cannot open COM1; link recovery finds that
// behaviour, reopens its driver on the Bluetooth link that a fake machine listing shows, and the
// simulated instrument on that link receives the test byte.
#include <gtest/gtest.h>

#include "app/link_recovery.h"
#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "link/include/generic_port.h"
#include "platform/fs/fs.h"
#include "platform/serial/ports.h"
#include "platform/ui/message_box.h"
#include "tests/managers/project_setup.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::app {
namespace {

void Replace(std::string& text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The driver of the device manager's first port behaviour whose driver is a serial port.
com::ComPtr<IPort> SerialDriverOf(IAppManager* hub) {
    IUnknown* unknown = nullptr;
    hub->GetManager(eDeviceManagerBase, &unknown);
    auto manager = com::ComPtr<IManagerBehavior>::Adopt(reinterpret_cast<IManagerBehavior*>(unknown));
    if (!manager) return {};
    std::u16string empty, type = u"PORT";
    int count = 0;
    SBehavior* list = nullptr;
    manager->GetBehaviors(empty.data(), empty.data(), type.data(), &count, &list);
    com::ComPtr<IPort> found;
    for (int i = 0; i < count && !found; ++i) {
        com::ComPtr<IGenericPort> port;
        if (FAILED(list[i].m_pIBeh->QueryInterface(IID_IGenericPort, port.PutVoid()))) continue;
        IUnknown* driver = nullptr;
        port->GetInterface(&driver);
        com::ComPtr<IPort> candidate;
        if (!driver || FAILED(driver->QueryInterface(IPort::kIID, candidate.PutVoid()))) continue;
        LPWSTR name = nullptr;
        candidate->GetName(&name);
        if (name && std::u16string_view(name).find(u"Serial Port") != std::u16string_view::npos) found = candidate;
        CoTaskMemFree(name);
    }
    CoTaskMemFree(list);
    return found;
}

TEST(RecoveryThroughTheFramework, ReConnectReopensTheDeviceManagersSerialPortOnTheListedLink) {
    test::TestRoot root;
    for (const auto& entry : std::filesystem::directory_iterator(test::SourceDir() / "config"))
        test::WriteDeviceFile(root, "Windows/" + entry.path().filename().string(),
                              test::ShippedConfig(entry.path().filename().string().c_str()));
    std::string setup = test::ShippedConfig("TAVO_CE_Setup.xml");
    Replace(setup, "TAVO_Screens.UIManager.1", "HubTestManagers.UIManager.1");
    test::WriteDeviceFile(root, "Windows/TAVO_CE_Setup.xml", setup);

    std::string error;
    auto instrument = simulator::PtySimulator::Start({}, {}, nullptr, &error);
    if (!instrument) GTEST_SKIP() << "no simulator: " << error;
    test::TempDir machine;
    std::filesystem::create_directories(machine.path() / "sys" / "class" / "tty" / "rfcomm0");
    std::filesystem::create_directories(machine.path() / "dev");
    std::filesystem::create_symlink(instrument->DevicePath(), machine.path() / "dev" / "rfcomm0");
    ASSERT_TRUE(serial::MapPort(5, machine.path() / "dev" / "rfcomm0"));
    ASSERT_TRUE(serial::MapPort(1, machine.path() / "dev" / "gone"));  // the project's COM1

    com::ComPtr<IAppManager> hub;
    ASSERT_EQ(com::CreateInstance(kAppManagerProgId, &hub), S_OK);
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    hub->InitManagers(0, nullptr);
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    const auto driver = SerialDriverOf(hub.Get());
    ASSERT_TRUE(driver) << "the shipped project has a serial port behaviour\n"
                        << fs::ReadFile(root.path() / "Windows" / "ErrorLog.txt").value_or("no log");

    int broadcasts = 0;
    std::vector<std::u16string> questions;
    RecoveryServices services;
    services.messageBox = [&](std::u16string_view text, std::u16string_view, uint32_t) {
        questions.emplace_back(text);
        return ui::IDYES;
    };
    services.listPorts = [&] { return EnumerateComPorts(machine.path()); };
    services.descriptionsFile = machine.path() / "none.TXT";
    services.askPortNumber = [] { return std::optional<int>(); };
    services.broadcastReconnected = [&] { ++broadcasts; };
    ReconnectPort(hub.Get(), services);

    // The question, then which port is open now and the device file it reaches.
    const std::vector<std::u16string> told = {
        u"Do you really want to establish a new link?",
        u"The instrument's port COM5: (" + text::FromUtf8((machine.path() / "dev" / "rfcomm0").string()) + u") is open."};
    EXPECT_EQ(questions, told);
    EXPECT_EQ(broadcasts, 1);
    LPWSTR name = nullptr;
    driver->GetName(&name);
    EXPECT_EQ(std::u16string(name), u"Serial Port COM 5");
    CoTaskMemFree(name);
    // The zero byte reached the instrument: ended by a carriage return it is a line of its own.
    BYTE end = '\r';
    EXPECT_EQ(driver->Write(1, &end), 1);
    EXPECT_TRUE(simulator::PtySimulator::WaitFor(
        [&] {
            const auto commands = instrument->Commands();
            return std::find(commands.begin(), commands.end(), std::string(1, '\0')) != commands.end();
        },
        3000));

    hub->SaveProject(project.data(), TRUE);
}

}  // namespace
}  // namespace velmora::app
