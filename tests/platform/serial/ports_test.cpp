#include <gtest/gtest.h>

#include <fstream>

#include "platform/serial/ports.h"
#include "platform/serial/pty.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace velmora::serial {
namespace {

namespace fs = std::filesystem;

TEST(PortNames, NumbersOfPortNames) {
    const struct {
        std::u16string_view name;
        int number;
    } cases[] = {
        {u"COM3:", 3}, {u"COM3", 3}, {u"com12:", 12}, {u"\\\\.\\COM7", 7}, {u"COM255:", 255},
        {u"COM0:", 0}, {u"COM256:", 0}, {u"COM:", 0}, {u"COMX:", 0}, {u"LPT1:", 0}, {u"COM1:x", 0}, {u"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumberOf(c.name), c.number) << text::ToUtf8(c.name);
}

TEST(PortNames, DefaultsGiveEachKindOfPortItsRange) {
    test::TestRoot root(false);
    EXPECT_EQ(DeviceFileFor(1), fs::path("/dev/ttyUSB0"));
    EXPECT_EQ(DeviceFileFor(8), fs::path("/dev/ttyUSB7"));
    EXPECT_EQ(DeviceFileFor(9), fs::path("/dev/ttyACM0"));
    EXPECT_EQ(DeviceFileFor(17), fs::path("/dev/rfcomm0"));
    EXPECT_EQ(DeviceFileFor(25), fs::path("/dev/ttyS0"));
    EXPECT_EQ(DeviceFileFor(40), fs::path());
    EXPECT_EQ(DeviceFileFor(0), fs::path());
    EXPECT_EQ(DeviceFileFor(256), fs::path());
}

TEST(PortNames, TheRegistryMapsANumberElsewhere) {
    test::TestRoot root(false);
    ASSERT_TRUE(MapPort(3, "/dev/pts/9"));
    ASSERT_TRUE(MapPort(200, "/dev/ttyXR0"));
    EXPECT_EQ(DeviceFileFor(3), fs::path("/dev/pts/9"));
    EXPECT_EQ(DeviceFileFor(200), fs::path("/dev/ttyXR0"));
    ASSERT_TRUE(MapPort(3, {}));
    EXPECT_EQ(DeviceFileFor(3), fs::path("/dev/ttyUSB2"));
    EXPECT_FALSE(MapPort(0, "/dev/ttyS0"));
}

TEST(PortNames, APortIsPresentWhenItsDeviceFileIsACharacterDevice) {
    test::TestRoot root(false);
    auto pty = PseudoTerminal::Create();
    ASSERT_TRUE(pty);
    ASSERT_TRUE(MapPort(5, pty->SlavePath()));
    EXPECT_TRUE(PortPresent(5));
    ASSERT_TRUE(MapPort(6, root.path() / "missing"));
    EXPECT_FALSE(PortPresent(6));
    std::ofstream(root.path() / "plain") << "x";
    ASSERT_TRUE(MapPort(7, root.path() / "plain"));
    EXPECT_FALSE(PortPresent(7));
    EXPECT_FALSE(PortPresent(0));
}

// A sysfs tree in the shape the kernel gives it: class entries are links into the device tree.
class FakeSysfs {
public:
    FakeSysfs() { fs::create_directories(root() / "sys/class/tty"); }
    const fs::path& root() const { return dir_.path(); }

    void UsbAdapter(const std::string& tty, const std::string& maker, const std::string& product) {
        const auto usb = root() / "sys/devices/pci0000:00/usb1/1-1";
        const auto port = usb / "1-1:1.0" / tty;
        fs::create_directories(port / "tty" / tty);
        Write(usb / "manufacturer", maker);
        Write(usb / "product", product);
        fs::create_directory_symlink(fs::relative(port / "tty" / tty, root() / "sys/class/tty"),
                                     root() / "sys/class/tty" / tty);
        fs::create_directory_symlink("../../../" + tty, port / "tty" / tty / "device");
    }
    void Bluetooth(const std::string& tty, const std::string& address, const std::string& channel) {
        const auto folder = root() / "sys/devices/virtual/tty" / tty;
        fs::create_directories(folder);
        Write(folder / "address", address);
        Write(folder / "channel", channel);
        fs::create_directory_symlink(fs::relative(folder, root() / "sys/class/tty"), root() / "sys/class/tty" / tty);
    }
    void Other(const std::string& tty) {
        fs::create_directories(root() / "sys/devices/virtual/tty" / tty);
        fs::create_directory_symlink("../../devices/virtual/tty/" + tty, root() / "sys/class/tty" / tty);
    }

private:
    static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
    test::TempDir dir_;
};

TEST(PortList, FindsUsbAndBluetoothPortsWithFriendlyNames) {
    test::TestRoot registry(false);
    FakeSysfs sys;
    sys.UsbAdapter("ttyUSB0", "FTDI", "FT232R USB UART");
    sys.Bluetooth("rfcomm1", "00:11:22:33:44:55", "1");
    sys.Other("tty1");
    sys.Other("ttyS0");
    sys.Other("ttyACM10");
    ASSERT_TRUE(MapPort(40, sys.root() / "dev/rfcomm1"));

    const auto ports = ListPorts(sys.root());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "ttyUSB0");
    EXPECT_EQ(ports[0].kind, PortKind::kUsbSerial);
    EXPECT_EQ(ports[0].device, sys.root() / "dev/ttyUSB0");
    EXPECT_EQ(ports[0].friendlyName, u"USB Serial Port ttyUSB0: FTDI FT232R USB UART");
    EXPECT_EQ(ports[0].portNumber, 1);

    EXPECT_EQ(ports[1].name, "ttyACM10");
    EXPECT_EQ(ports[1].kind, PortKind::kUsbModem);
    EXPECT_EQ(ports[1].friendlyName, u"USB Modem Port ttyACM10");
    EXPECT_EQ(ports[1].portNumber, 0);  // beyond the default range and not mapped

    EXPECT_EQ(ports[2].name, "rfcomm1");
    EXPECT_EQ(ports[2].kind, PortKind::kBluetooth);
    EXPECT_EQ(ports[2].friendlyName, u"Bluetooth Serial Port rfcomm1: 00:11:22:33:44:55 channel 1");
    EXPECT_EQ(ports[2].portNumber, 40);  // the registry's number
}

// A USB device names itself: what it says is shown on one line, a control character as a blank.
TEST(PortList, AUsbDevicesOwnWordsShowWithoutControlCharacters) {
    test::TestRoot registry(false);
    FakeSysfs sys;
    sys.UsbAdapter("ttyUSB0", std::string("Evil\x1b[2J\0Corp", 14), "Serial\tBridge\r");
    const auto ports = ListPorts(sys.root());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].friendlyName, u"USB Serial Port ttyUSB0: Evil [2J Corp Serial Bridge");
}

TEST(PortList, ADefaultNumberSentElsewhereByTheRegistryDoesNotCount) {
    test::TestRoot registry(false);
    FakeSysfs sys;
    sys.Bluetooth("rfcomm0", "AA:BB:CC:DD:EE:FF", "3");
    ASSERT_TRUE(MapPort(17, "/dev/pts/4"));
    const auto ports = ListPorts(sys.root());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].portNumber, 0);
}

TEST(PortList, AMissingSysfsGivesAnEmptyList) {
    test::TempDir empty;
    EXPECT_TRUE(ListPorts(empty.path()).empty());
}

}  // namespace
}  // namespace velmora::serial
