// Link recovery: reopening the instrument's serial port after the link was lost. Every serial port
// behaviour of the device manager reopens its driver; when that fails, the serial ports that the
// machine lists (USB serial adapters, Bluetooth serial links) are tried in turn when their friendly
// name matches a known port description, each tested by writing one byte; last the operator is
// asked for a port number. The controls hear of it through broadcast 5005 in every case.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/app_manager.h"
#include "link/include/port.h"

namespace velmora::app {

// The descriptions every installation knows; the descriptions file adds its own after them.
inline constexpr std::u16string_view kBuiltInDescriptions[] = {u"Bluetooth COM Port", u"Bluetooth Serial Port"};
inline constexpr std::u16string_view kDescriptionsFileName = u"BluetoothDescriptions.TXT";
// The descriptions file is read up to this many bytes.
inline constexpr size_t kDescriptionsFileLimit = 1000;

struct PortDescriptions {
    std::vector<std::u16string> texts;  // built-in texts first, then the file's lines
    bool tooBig = false;                // the file is longer than the limit; its first part was used
};
// The built-in descriptions and those of the file (8-bit text, one per line, blanks trimmed, empty
// lines left out). A missing file adds nothing. Of a file longer than the limit only the lines
// that end within the limit are taken.
PortDescriptions ReadPortDescriptions(const std::filesystem::path& file);

// One serial port of the machine: its device name "COMn:" and its friendly name.
struct PortItem {
    std::u16string deviceName;
    std::u16string friendlyName;
};
// The USB serial and Bluetooth serial ports listed below `root` that a port number reaches.
std::vector<PortItem> EnumerateComPorts(const std::filesystem::path& root = "/");
// The number between the first "COM" and the first ":" after it; 0 when there is none.
int PortNumberOfItem(std::u16string_view deviceName);

// What the port-number dialog accepts.
inline constexpr int kLowestPortNumber = 1;
inline constexpr int kHighestPortNumber = 254;
bool PortNumberAccepted(int number);

// What recovery needs of the world around it; tests replace each part.
struct RecoveryServices {
    // A message box owned by the main window (text, caption, MB_* type) -> the answer.
    std::function<int(std::u16string_view, std::u16string_view, uint32_t)> messageBox;
    // The machine's serial ports.
    std::function<std::vector<PortItem>()> listPorts;
    // The descriptions file.
    std::filesystem::path descriptionsFile;
    // The port-number dialog: the number the operator gave, or nothing on Cancel.
    std::function<std::optional<int>()> askPortNumber;
    // Broadcast 5005 to the controls.
    std::function<void()> broadcastReconnected;
};

// "COM5: (/dev/ttyUSB4)": a port by its number, with the device file it reaches on this machine.
std::u16string PortAndDeviceText(int number);

// Reopens one serial driver; true when it is open and, where the listed ports were tried, a port
// took the test byte. Broadcasts 5005 at the end, whatever happened; then tells the operator which
// port (and device file) is open. When the port number the operator gave cannot be opened either,
// the failure names its device file.
bool RecoverSerialPort(IPort* port, const RecoveryServices& services);

// The "Re-Connect!" command: asks the operator, then recovers every serial port behaviour of the
// device manager.
void ReconnectPort(IAppManager* appManager, const RecoveryServices& services);

}  // namespace velmora::app
