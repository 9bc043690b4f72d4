// Port names and the serial ports of the machine.
//
// The system names its serial ports "COMn:". Each number maps to a device file: the registry value
// "COMn" under HKEY_LOCAL_MACHINE "SOFTWARE\QLN\TAVO\SerialPorts" when it is set, else a default
// that gives every kind of port a fixed range of numbers:
//   COM1-COM8   /dev/ttyUSB0-7   (USB serial adapters)
//   COM9-COM16  /dev/ttyACM0-7   (USB modem-class devices)
//   COM17-COM24 /dev/rfcomm0-7   (Bluetooth serial links)
//   COM25-COM32 /dev/ttyS0-7     (built-in serial ports)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::serial {

inline constexpr std::u16string_view kPortMapKey = u"SOFTWARE\\QLN\\TAVO\\SerialPorts";
inline constexpr int kHighestPortNumber = 255;

// The number of a port name: "COM3:", "COM3", "com3:" and "\\.\COM3" give 3; 0 when the text is
// not a port name or the number is outside 1..255.
int PortNumberOf(std::u16string_view name);

// The device file of port `number` (empty for a number outside 1..255).
std::filesystem::path DeviceFileFor(int number);
// The default device file of port `number`, without the registry (empty when none).
std::filesystem::path DefaultDeviceFileFor(int number);
// Whether port `number` reaches a device: its device file exists, is a character device and may be
// opened for reading and writing. The device is not opened (opening a line can raise its modem
// lines), so a port that is present may still refuse to open.
bool PortPresent(int number);
// Maps port `number` to a device file in the registry (an empty path removes the mapping).
bool MapPort(int number, const std::filesystem::path& device, std::string* error = nullptr);

enum class PortKind { kUsbSerial, kUsbModem, kBluetooth };

struct PortInfo {
    std::string name;                 // "ttyUSB0"
    std::filesystem::path device;     // "/dev/ttyUSB0" (below the root given to ListPorts)
    PortKind kind = PortKind::kUsbSerial;
    std::u16string friendlyName;      // "USB Serial Port ttyUSB0: FTDI FT232R USB UART"
    int portNumber = 0;               // the "COMn" number that reaches it, 0 when none
};

// USB serial adapters (ttyUSB*), USB modem-class devices (ttyACM*) and Bluetooth serial links
// (rfcomm*) as sysfs lists them below `root` ("/" on a real machine; a test gives a folder that
// holds a fake "sys/class/tty"). Sorted by kind, then by number.
std::vector<PortInfo> ListPorts(const std::filesystem::path& root = "/");

}  // namespace velmora::serial
