// TAVO_Orders: the command (undo) manager.
#include <array>

#include "managers/orders/command_manager.h"
#include "platform/com/module.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("A2C5E3D1-7B4F-4E19-9C0A-6D8E2F1B3A57");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_TAVOCommand, kCommandManagerProgId, u"TAVO_Orders.Command", u"Command Class", u"Free"},
     &velmora::com::FactoryOf<CCommandManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Orders 1.0 Type Library")
