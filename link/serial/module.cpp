/*
 * Offers the serial port class through COM with a factory of its own, which gives each new port
 * its settings dialog before the caller gets the object.
 */
#include <array>
#include <new>

#include "link/serial/serial_port.h"
#include "link/serial/settings_dialog.h"
#include "platform/com/module.h"

namespace {

using velmora::link::CSerialPort;

// Serial port objects with the settings dialog of this module.
class SerialPortFactory final : public velmora::com::StaticClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto port = velmora::com::MakeObject<CSerialPort>();
        if (!port) return E_OUTOFMEMORY;
        // Without this the port's ShowDialog would answer E_NOTIMPL; the driver class itself knows
        // the dialog only as a callback.
        port->SetSettingsDialog(&velmora::link::RunSerialSettingsDialog);
        return port->QueryInterface(riid, ppv);
    }
};

IClassFactory* SerialPortClass() {
    // Built on the first call; later calls get the same object.
    static SerialPortFactory factory;
    return &factory;
}

constexpr GUID kTypeLibrary = velmora::com::Guid("B15F1751-78CE-445D-91EB-DC1E9E2E76A2");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_SerialPort, kSerialPortProgId, u"ComLink.SerialPort", u"SerialPort Class", u"Both"}, &SerialPortClass},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"ComLink 1.0 Type Library")
