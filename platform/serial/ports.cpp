#include "platform/serial/ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace velmora::serial {

namespace {

namespace reg = velmora::registry;

std::u16string ValueName(int number) {
    return text::Format(u"COM%d", number);
}

struct Family {
    std::string_view prefix;
    int firstPort;
    PortKind kind;
};
constexpr Family kFamilies[] = {
    {"ttyUSB", 1, PortKind::kUsbSerial},
    {"ttyACM", 9, PortKind::kUsbModem},
    {"rfcomm", 17, PortKind::kBluetooth},
    {"ttyS", 25, PortKind::kUsbSerial},  // kind unused: built-in ports are not listed
};
constexpr int kFamilySize = 8;

// "ttyUSB12" with prefix "ttyUSB" gives 12.
std::optional<int> IndexAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    int value = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9' || value > 100000) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The first line of a sysfs attribute. A USB device names itself: a control character in its
// strings (a zero byte, a carriage return, an escape) is shown as a blank, and blanks at the end go.
std::string ReadAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Manufacturer and product of the USB device above a tty's device folder.
std::string UsbDescription(const std::filesystem::path& ttyFolder) {
    std::error_code ec;
    auto dir = std::filesystem::canonical(ttyFolder / "device", ec);
    if (ec) return {};
    for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "product", ec)) {
            const auto maker = ReadAttribute(dir / "manufacturer");
            const auto product = ReadAttribute(dir / "product");
            return maker.empty() ? product : product.empty() ? maker : maker + " " + product;
        }
    }
    return {};
}

std::u16string FriendlyName(const std::filesystem::path& ttyFolder, const std::string& name, PortKind kind) {
    std::string text;
    if (kind == PortKind::kBluetooth) {
        text = "Bluetooth Serial Port " + name;
        const auto address = ReadAttribute(ttyFolder / "address");
        const auto channel = ReadAttribute(ttyFolder / "channel");
        if (!address.empty()) text += ": " + address;
        if (!channel.empty()) text += " channel " + channel;
    } else {
        text = (kind == PortKind::kUsbModem ? "USB Modem Port " : "USB Serial Port ") + name;
        const auto description = UsbDescription(ttyFolder);
        if (!description.empty()) text += ": " + description;
    }
    return text::FromUtf8(text);
}

// The port number that reaches `device`: a registry mapping first, else the default range.
int NumberFor(const std::filesystem::path& device, const std::vector<std::pair<std::u16string, reg::Value>>& mapped,
              const std::filesystem::path& defaultDevice, int defaultNumber) {
    const auto deviceText = text::FromUtf8(device.string());
    for (const auto& [name, value] : mapped) {
        if (value.type != reg::Value::Type::String || value.text != deviceText) continue;
        const int n = PortNumberOf(name);
        if (n > 0) return n;
    }
    if (defaultNumber == 0) return 0;
    // The default number reaches the device only when the registry does not send it elsewhere.
    const auto over = reg::GetString(reg::Hive::LocalMachine, kPortMapKey, ValueName(defaultNumber));
    if (over && !over->empty() && text::FromUtf8(defaultDevice.string()) != *over) return 0;
    return defaultNumber;
}

}  // namespace

int PortNumberOf(std::u16string_view name) {
    if (name.starts_with(u"\\\\.\\")) name.remove_prefix(4);
    if (name.size() < 4 || !text::EqualsNoCase(name.substr(0, 3), u"COM")) return 0;
    name.remove_prefix(3);
    if (name.ends_with(u':')) name.remove_suffix(1);
    if (name.empty() || name.size() > 3) return 0;
    int value = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');
    }
    return value >= 1 && value <= kHighestPortNumber ? value : 0;
}

std::filesystem::path DefaultDeviceFileFor(int number) {
    for (const auto& f : kFamilies) {
        if (number >= f.firstPort && number < f.firstPort + kFamilySize)
            return std::filesystem::path("/dev") / (std::string(f.prefix) + std::to_string(number - f.firstPort));
    }
    return {};
}

std::filesystem::path DeviceFileFor(int number) {
    if (number < 1 || number > kHighestPortNumber) return {};
    const auto mapped = reg::GetString(reg::Hive::LocalMachine, kPortMapKey, ValueName(number));
    if (mapped && !mapped->empty()) return std::filesystem::path(text::ToUtf8(*mapped));
    return DefaultDeviceFileFor(number);
}

bool PortPresent(int number) {
    const auto device = DeviceFileFor(number);
    struct stat st {};
    return !device.empty() && ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           ::access(device.c_str(), R_OK | W_OK) == 0;
}

bool MapPort(int number, const std::filesystem::path& device, std::string* error) {
    if (number < 1 || number > kHighestPortNumber) {
        if (error) *error = "port numbers run from 1 to " + std::to_string(kHighestPortNumber);
        return false;
    }
    if (device.empty()) return reg::DeleteValue(reg::Hive::LocalMachine, kPortMapKey, ValueName(number), error);
    return reg::SetString(reg::Hive::LocalMachine, kPortMapKey, ValueName(number), text::FromUtf8(device.string()),
                          error);
}

std::vector<PortInfo> ListPorts(const std::filesystem::path& root) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    const auto classFolder = root / "sys" / "class" / "tty";
    const auto mapped = reg::Values(reg::Hive::LocalMachine, kPortMapKey);
    for (const auto& entry : std::filesystem::directory_iterator(classFolder, ec)) {
        const std::string name = entry.path().filename().string();
        for (const auto& family : kFamilies) {
            if (family.prefix == "ttyS") continue;
            const auto index = IndexAfter(name, family.prefix);
            if (!index) continue;
            PortInfo info;
            info.name = name;
            info.kind = family.kind;
            info.device = root / "dev" / name;
            info.friendlyName = FriendlyName(entry.path(), name, family.kind);
            const int defaultNumber = *index < kFamilySize ? family.firstPort + *index : 0;
            info.portNumber = NumberFor(info.device, mapped, std::filesystem::path("/dev") / name, defaultNumber);
            ports.push_back(std::move(info));
            break;
        }
    }
    auto order = [](const PortInfo& p) {
        int family = 0;
        for (const auto& f : kFamilies) {
            if (IndexAfter(p.name, f.prefix)) return std::pair(family, *IndexAfter(p.name, f.prefix));
            ++family;
        }
        return std::pair(family, 0);
    };
    std::sort(ports.begin(), ports.end(), [&](const PortInfo& a, const PortInfo& b) { return order(a) < order(b); });
    return ports;
}

}  // namespace velmora::serial
