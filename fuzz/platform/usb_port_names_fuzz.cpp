// Fuzzes the names the serial ports get from what sysfs says of them (any bytes: a USB device
// names its maker and product itself; a Bluetooth link has its address and channel): the ports are
// found all the same, each friendly name is one line of text without control characters that
// starts with the port, and names made of plain words are shown as they are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"

namespace fsys = std::filesystem;
using velmora::fuzz::Require;

namespace {

// A sysfs tree with one USB serial adapter and one Bluetooth link, as the kernel lays it out.
const fsys::path& Sysfs() {
    static const fsys::path root = [] {
        const fsys::path r = velmora::fuzz::ScratchRoot() / "machine";
        const auto usb = r / "sys/devices/pci0000:00/usb1/1-1";
        const auto port = usb / "1-1:1.0/ttyUSB0";
        const auto bluetooth = r / "sys/devices/virtual/tty/rfcomm0";
        fsys::create_directories(port / "tty/ttyUSB0");
        fsys::create_directories(bluetooth);
        fsys::create_directories(r / "sys/class/tty");
        fsys::create_directory_symlink("../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0",
                                       r / "sys/class/tty/ttyUSB0");
        fsys::create_directory_symlink("../../../ttyUSB0", port / "tty/ttyUSB0/device");
        fsys::create_directory_symlink("../../devices/virtual/tty/rfcomm0", r / "sys/class/tty/rfcomm0");
        return r;
    }();
    return root;
}

// Plain words: printable ASCII, no blank at either end.
bool Plain(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return !s.empty() && s.front() != ' ' && s.back() != ' ';
}

bool OneCleanLine(std::u16string_view name) {
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Four attributes, separated by 0x1E: manufacturer, product, address, channel.
    std::array<std::string, 4> parts;
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1E && part < parts.size() - 1) ++part;
        else parts[part] += static_cast<char>(data[i]);
    }
    const fsys::path& root = Sysfs();
    const auto usb = root / "sys/devices/pci0000:00/usb1/1-1";
    const auto bluetooth = root / "sys/devices/virtual/tty/rfcomm0";
    const std::array<fsys::path, 4> files{usb / "manufacturer", usb / "product", bluetooth / "address",
                                          bluetooth / "channel"};
    for (size_t i = 0; i < files.size(); ++i)
        std::ofstream(files[i], std::ios::binary | std::ios::trunc) << parts[i] << '\n';

    const auto ports = velmora::serial::ListPorts(root);
    Require(ports.size() == 2 && ports[0].name == "ttyUSB0" && ports[1].name == "rfcomm0", "a port was not found");
    Require(ports[0].friendlyName.starts_with(u"USB Serial Port ttyUSB0"), "the adapter's name does not start with it");
    Require(ports[1].friendlyName.starts_with(u"Bluetooth Serial Port rfcomm0"), "the link's name does not start with it");
    for (const auto& port : ports) Require(OneCleanLine(port.friendlyName), "a friendly name holds a control character");
    if (Plain(parts[0]) && Plain(parts[1]))
        Require(ports[0].friendlyName == velmora::text::FromUtf8("USB Serial Port ttyUSB0: " + parts[0] + " " + parts[1]),
                "plain words are not shown as they are");
    return 0;
}
