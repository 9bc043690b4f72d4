#include "framework/include/errors.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/text.h"

namespace velmora::framework {

namespace {

// The one table of error texts, linked into every reporting deliverable. The texts are the ones
// the logs have always carried, spelling included.
constexpr std::array<std::pair<uint32_t, std::u16string_view>, 54> kErrorTexts = {{
    {101, u"Failed in method WriteData()"},
    {1000, u"Failed to add a message to the Memory Manager"},
    {1001, u"Failed to read a message from the Memory Manager"},
    {1002, u"Failed in method ProcessEnsemble()"},
    {1003, u"Failed in method call to the codec"},
    {1004, u"Failed to create COM object"},
    {1005, u"Failed in method RestoreArray()"},
    {1006, u"Failed to create components in method CreateApplicationComponents()"},
    {1007, u"Failed in method Create()"},
    {1008, u"The component CLSID was not found in the registry"},
    {1009, u"A component ID mismatch was detected"},
    {1010, u"Failed in method BuildArray()"},
    {1011, u"Failed in method CreateTask()"},
    {1012, u"Failed in method Execute()"},
    {1013, u"Failed to execute a command"},
    {1014, u"Failed in method SendEvent()"},
    {1015, u"Failed in a memory allocation call"},
    {1016, u"Failed to process a device message"},
    {1017, u"Failed to validate a message"},
    {1018, u"Failed in schema parser"},
    {1019, u"Failed in method GetBehaviors()"},
    {1020, u"A component type mismatch was detected"},
    {1021, u"Failed in method InitializeControl()"},
    {1022, u"The xml file being read was not well-formed"},
    {1023, u"Failed on file open attempt"},
    {1024, u"Failed to load a document into the DOM"},
    {1025, u"Failed in method GetApplicationComponents()"},
    {1026, u"Failed in method GetTaskComponents()"},
    {1027, u"Failed in method GetSytemDefaults()"},
    {1028, u"Failed to create a registry key"},
    {1029, u"Failed to get a value from the registry"},
    {1030, u"Failed to set a value in the registry"},
    {1031, u"Failed in method GetSettings()"},
    {1032, u"Failed in method SaveProject()"},
    {1033, u"Failed in method AddNewChildElement()"},
    {1034, u"Failed in method AddNewAttribute()"},
    {1035, u"Failed in method ProcessTxData()"},
    {1036, u"Failed in method ProcessRxData()"},
    {1037, u"Fialed in method CreateSchema()"},
    {1038, u"Failed in method FillSchemaFromId()"},
    {1039, u"Failed in method FillSchemaFromIndex()"},
    {1040, u"Failed in method FillSchemaWithIndex()"},
    {1041, u"Failed in method Initialize()"},
    {1042, u"Failed in method UnInitialize()"},
    {1043, u"Failed in method GetNameType()"},
    {1044, u"Faled in method Read()"},
    {1045, u"Failed in method UpdateLayout()"},
    {1046, u"Failed in method GetProjectNode()"},
    {1047, u"Failed in method LoadProject()"},
    {1048, u"Failed in method LoadTasks()"},
    {1049, u"Failed in method GetTasks()"},
    {1050, u"Failed in method GetNumProjects()"},
    {1051, u"Failed in method GetProjectName()"},
    {1052, u"Failed in method RemoveManagerInstance()"},
}};

const std::u16string_view* findText(uint32_t id) {
    const auto it = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), id,
                                     [](const auto& entry, uint32_t key) { return entry.first < key; });
    return it != kErrorTexts.end() && it->first == id ? &it->second : nullptr;
}

// The address of a function of this library: it is linked into each reporting module (with
// hidden visibility), so it names the reporter's own module file.
const void* reporterAddress() { return reinterpret_cast<const void*>(&findText); }

}  // namespace

std::u16string_view ErrorText(uint32_t id) {
    const auto* text = findText(id);
    return text ? *text : kUnknownErrorText;
}

bool HasErrorText(uint32_t id) { return findText(id) != nullptr; }

std::u16string ModuleText(DWORD lastError, std::u16string_view moduleFileName) {
    if (moduleFileName.empty()) return text::Format(u"ERROR: 0x%08X", lastError);
    return text::Format(u"ERROR: 0x%08X in %s", lastError, moduleFileName);
}

}  // namespace velmora::framework

void ReportError(uint32_t id, HRESULT hr) noexcept { ReportError(id, hr, std::u16string_view()); }

void ReportError(uint32_t id, HRESULT hr, std::u16string_view detail) noexcept {
    ReportErrorFrom(velmora::framework::reporterAddress(), id, hr, detail);
}

void ReportErrorFrom(const void* origin, uint32_t id, HRESULT hr, std::u16string_view detail) noexcept {
    try {
        velmora::com::ComPtr<IErrorManager> errorManager;
        if (FAILED(CoCreateInstance(CLSID_ErrorManager, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorManager,
                                    errorManager.PutVoid())) ||
            !errorManager)
            return;  // no error manager: the report is dropped

        std::u16string moduleName;
        try {
            moduleName = velmora::com::ModulePathOf(origin).u16string();
        } catch (...) {
            moduleName.clear();  // no name: the module text goes without it
        }
        const DWORD lastError = GetLastError();
        const std::u16string moduleText = velmora::framework::ModuleText(lastError, moduleName);
        std::u16string message(velmora::framework::ErrorText(id));
        if (!detail.empty()) {
            message += u": ";
            for (char16_t c : detail) message.push_back(c == u'\n' || c == u'\r' ? u' ' : c);
        }

        velmora::com::BStr module(moduleText);
        velmora::com::BStr text(message);
        if (!module.Get() || !text.Get()) return;
        // Both texts are handed over; the result is not looked at.
        errorManager->SetError(module.Detach(), velmora::framework::kPriorityLow, velmora::framework::kTypeWin32,
                               velmora::framework::kClassRuntime, hr, 0, text.Detach());
    } catch (...) {
        // A report never throws into the failing method's own handling.
    }
}
