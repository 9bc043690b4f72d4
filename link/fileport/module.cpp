/*
 * Gives the COM module macro a class table that ties CLSID_FilePort and its names to the factory
 * for CFilePort.
 */
#include <array>

#include "link/fileport/file_port.h"
#include "platform/com/module.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("FB009148-7D12-4EC2-A8FD-2C3319252B89");

// The count is explicit: a second entry does not compile until it is raised.
const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_FilePort, kFilePortProgId, u"ReplayPort.FilePort", u"FilePort Class", u"Free"},
     &velmora::com::FactoryOf<velmora::link::CFilePort>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"ReplayPort 1.0 Type Library")
