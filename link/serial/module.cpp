#include <array>

#include "link/serial/serial_port.h"
#include "platform/com/module.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("B15F1751-78CE-445D-91EB-DC1E9E2E76A2");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_SerialPort, kSerialPortProgId, u"ComLink.SerialPort", u"SerialPort Class", u"Both"},
     &velmora::com::FactoryOf<velmora::link::CSerialPort>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"ComLink 1.0 Type Library")
