/*
 * Gets lost serial links working again by reopening their drivers. ReconnectPort goes from the
 * device manager's "PORT" behaviours down to their IPort drivers and hands each different serial
 * one to RecoverSerialPort. There a plain reopen comes first; after that the driver's stored
 * configuration record is copied and only its first four bytes, the port number, are replaced for
 * each attempt, so the other settings carry over. The callbacks in RecoveryServices supply the
 * port list, the questions and the messages, and RecoverSerialPort passes over a step whose
 * callback is empty.
 */
#include "app/link_recovery.h"

#include <algorithm>
#include <cstring>

#include "app/strings.h"
#include "app/text_files.h"
#include "framework/include/behavior.h"
#include "link/include/generic_port.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::app {

namespace {

// Case counts, and an empty part is found in every text, so an empty description would match every
// port.
bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// Opens the driver on `number` with the record and tests the line with one zero byte.
bool TryPort(IPort* port, std::vector<BYTE>& record, int number) {
    const uint32_t value = static_cast<uint32_t>(number);
    // The record must hold at least four bytes, which RecoverSerialPort checks before it fills
    // one. The number stays in the record after a failed try and the next try overwrites it.
    std::memcpy(record.data(), &value, sizeof value);
    if (port->Open(static_cast<LONG>(record.size()), record.data(), 0) != S_OK) return false;
    BYTE zero = 0;
    // Opening alone is not enough: the port counts only when the driver reports exactly one byte
    // written.
    return port->Write(1, &zero) == 1;
}

// The port number at the start of the driver's configuration record; 0 when it gives none.
int ConfiguredPortNumber(IPort* port) {
    LONG size = 0;
    BYTE* stored = nullptr;
    uint32_t number = 0;
    if (SUCCEEDED(port->GetConfiguration(&size, &stored)) && stored && size >= static_cast<LONG>(sizeof number))
        std::memcpy(&number, stored, sizeof number);
    CoTaskMemFree(stored);
    // The comparison is unsigned, so a stored 0xFFFFFFFF gives 0 and not -1.
    return number <= static_cast<uint32_t>(serial::kHighestPortNumber) ? static_cast<int>(number) : 0;
}

}  // namespace

std::u16string PortAndDeviceText(int number) {
    const auto device = serial::DeviceFileFor(number);
    if (device.empty()) return text::Format(u"COM%d:", number);
    return text::Format(u"COM%d: (%s)", number, text::FromUtf8(device.string()));
}

PortDescriptions ReadPortDescriptions(const std::filesystem::path& file) {
    PortDescriptions result;
    for (auto text : kBuiltInDescriptions) result.texts.emplace_back(text);
    // One byte more than the limit tells a file of exactly the limit from a longer one.
    std::string bytes;
    // Any status other than Ok leaves just the built-in descriptions.
    if (fs::ReadFileStart(file, kDescriptionsFileLimit + 1, bytes) != fs::ReadStatus::Ok) return result;
    for (auto& line : ParsePortDescriptions(bytes, kDescriptionsFileLimit, &result.tooBig))
        result.texts.push_back(std::move(line));
    return result;
}

std::vector<PortItem> EnumerateComPorts(const std::filesystem::path& root) {
    std::vector<PortItem> items;
    for (const auto& info : serial::ListPorts(root)) {
        if (info.portNumber <= 0) continue;  // no port number reaches it
        // PortNumberOfItem reads the number back out of this form, so the two have to agree.
        items.push_back({text::Format(u"COM%d:", info.portNumber), info.friendlyName});
    }
    return items;
}

int PortNumberOfItem(std::u16string_view deviceName) {
    const auto com = deviceName.find(u"COM");
    if (com == std::u16string_view::npos) return 0;
    const auto colon = deviceName.find(u':', com + 3);
    if (colon == std::u16string_view::npos) return 0;
    // For "COM12:" the name starts at 0 and the colon is at 5, so this takes 5 - 0 - 3 = 2
    // characters, "12".
    const auto digits = deviceName.substr(com + 3, colon - com - 3);
    // At most three digits keep the result at 999 or below, so the sum cannot overflow.
    if (digits.empty() || digits.size() > 3) return 0;
    int n = 0;
    for (char16_t c : digits) {
        // Signs and blanks are refused as well: "COM 5:" gives 0, the same answer as a name
        // without a number.
        if (c < u'0' || c > u'9') return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

bool PortNumberAccepted(int number) { return number >= kLowestPortNumber && number <= kHighestPortNumber; }

bool RecoverSerialPort(IPort* port, const RecoveryServices& services) {
    bool recovered = false;
    // Passes no record, so no port number is chosen here, and no test byte is written after a
    // successful open.
    if (port->Open(0, nullptr, 0) == S_OK) {
        recovered = true;
    } else {
        const PortDescriptions descriptions = ReadPortDescriptions(services.descriptionsFile);
        // Only a notice: recovery goes on with the descriptions that were read.
        if (descriptions.tooBig && services.messageBox) {
            services.messageBox(text::Format(String(kIdsDescriptionsTooBig), text::FromUtf8(services.descriptionsFile.string())),
                                String(kIdsError), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
        LONG size = 0;
        BYTE* stored = nullptr;
        std::vector<BYTE> record;
        // Copied before the driver's memory is freed. A record too short for a port number leaves
        // the copy empty, and then neither the listed ports nor the operator's number is tried.
        if (SUCCEEDED(port->GetConfiguration(&size, &stored)) && stored && size >= static_cast<LONG>(sizeof(uint32_t)))
            record.assign(stored, stored + size);
        CoTaskMemFree(stored);
        // The driver is closed before it is opened on other ports.
        port->Close();
        if (!record.empty()) {
            const auto ports = services.listPorts ? services.listPorts() : std::vector<PortItem>{};
            for (const auto& item : ports) {
                const bool known = std::any_of(descriptions.texts.begin(), descriptions.texts.end(),
                                               [&](const auto& d) { return Contains(item.friendlyName, d); });
                if (!known) continue;
                const int number = PortNumberOfItem(item.deviceName);
                if (number <= 0) continue;
                // The first matching port that takes the byte wins, so the order of the list
                // decides between several adapters.
                if (TryPort(port, record, number)) {
                    recovered = true;
                    break;
                }
            }
            if (!recovered && services.askPortNumber) {
                if (const auto number = services.askPortNumber()) {
                    const uint32_t value = static_cast<uint32_t>(*number);
                    std::memcpy(record.data(), &value, sizeof value);
                    // The operator's number is taken on a successful open alone, without the test
                    // byte that listed ports must pass.
                    if (port->Open(static_cast<LONG>(record.size()), record.data(), 0) == S_OK) {
                        recovered = true;
                    } else if (services.messageBox) {
                        services.messageBox(String(kIdsLinkFailed) + u"\n\n" +
                                                text::Format(String(kIdsPortNotOpened), PortAndDeviceText(*number)),
                                            String(kIdsSerialError), ui::MB_OK | ui::MB_ICONEXCLAMATION);
                    }
                }
            }
        }
    }
    // Sent after a failure too, and ahead of the closing message, so the controls do not wait for
    // the operator to answer that box.
    if (services.broadcastReconnected) services.broadcastReconnected();
    if (recovered && services.messageBox) {
        // The number is read back from the driver because the plain reopen at the top never learns
        // which port it used.
        services.messageBox(text::Format(String(kIdsPortOpen), PortAndDeviceText(ConfiguredPortNumber(port))),
                            String(kIdsReconnectCaption), ui::MB_OK | ui::MB_ICONINFORMATION);
    }
    return recovered;
}

void ReconnectPort(IAppManager* appManager, const RecoveryServices& services) {
    if (!appManager) return;
    // Without a message box the question cannot be put, and recovery does not start unasked.
    if (!services.messageBox ||
        services.messageBox(String(kIdsReconnectQuestion), String(kIdsReconnectCaption),
                            ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES)
        return;
    IUnknown* deviceManager = nullptr;
    appManager->GetManager(eDeviceManager, &deviceManager);
    if (!deviceManager) return;
    com::ComPtr<IManagerBehavior> manager;
    if (FAILED(deviceManager->QueryInterface(IID_IManagerBehavior, manager.PutVoid())) || !manager) return;

    std::u16string none, type = u"PORT";
    int count = 0;
    SBehavior* list = nullptr;
    manager->GetBehaviors(none.data(), none.data(), type.data(), &count, &list);
    // A port behaviour that serves more than one task is listed once per task; its driver is
    // recovered once.
    std::vector<IPort*> recovered;
    for (int i = 0; list && i < count; ++i) {
        IBehavior* behaviour = list[i].m_pIBeh;
        // A behaviour that lacks one of the interfaces on the way to its driver is passed over,
        // and the rest are still handled.
        if (!behaviour) continue;
        com::ComPtr<IGenericPort> generic;
        if (FAILED(behaviour->QueryInterface(IID_IGenericPort, generic.PutVoid())) || !generic) continue;
        IUnknown* driver = nullptr;
        if (FAILED(generic->GetInterface(&driver)) || !driver) continue;
        com::ComPtr<IPort> port;
        if (FAILED(driver->QueryInterface(IPort::kIID, port.PutVoid())) || !port) continue;
        if (std::find(recovered.begin(), recovered.end(), port.Get()) != recovered.end()) continue;
        LPWSTR name = nullptr;
        port->GetName(&name);
        // The name has to be examined before it is freed; a driver that gives no name does not
        // count as serial.
        const bool serial = name && Contains(name, u"Serial Port");
        CoTaskMemFree(name);
        if (!serial) continue;
        // Noted whatever the outcome, so the operator is not asked twice for a driver that could
        // not be recovered. These pointers hold no reference and serve only for comparison.
        recovered.push_back(port.Get());
        RecoverSerialPort(port.Get(), services);
    }
    CoTaskMemFree(list);
}

}  // namespace velmora::app
