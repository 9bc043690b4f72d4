/*
 * Turns a failure, given as an error id with an optional result code and detail, into one record
 * for the error manager. The public reporting functions only settle where a report comes from and
 * what it says; they all end in Deliver, which creates the COM object, builds the two texts and
 * calls SetError once. The lookup and formatting functions work from a constant table and share no
 * changing state. Reporting is best effort: a failure on the way costs the report, or just its
 * module name, and does not reach the caller.
 */
#include "framework/include/errors.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <utility>

#include "platform/com/runtime.h"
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

// The binary search relies on kErrorTexts being in ascending id order, so a new entry goes in its
// place by number and the array size grows with it. A size larger than the number of entries would
// append zero ids at the end and break that order.
const std::u16string_view* findText(uint32_t id) {
    const auto it = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), id,
                                     [](const auto& entry, uint32_t key) { return entry.first < key; });
    // lower_bound gives the first entry not below id, which need not be id itself: 500 lands on
    // 1000 and fails the comparison, while 2000 lands on end(), which must be ruled out before it
    // is read.
    return it != kErrorTexts.end() && it->first == id ? &it->second : nullptr;
}

}  // namespace

std::u16string_view ErrorText(uint32_t id) {
    const auto* text = findText(id);
    return text ? *text : kUnknownErrorText;
}

bool HasErrorText(uint32_t id) { return findText(id) != nullptr; }

// Ids not listed, including ones the table does not hold, fall to kTypeCOM: 1023 gives kTypeFile,
// 1012 gives kTypeCOM. kTypeAudit and kTypeWin32 are never returned, so a report of those kinds
// has to set its type through ErrorReport::Type.
ErrorType TypeOf(uint32_t id) {
    switch (id) {
        case kErrAddMessage:
        case kErrReadMessage:
        case kErrMemoryAllocation: return kTypeMemory;
        case kErrWriteData:
        case kErrXmlNotWellFormed:
        case kErrFileOpen:
        case kErrLoadDocument:
        case kErrCreateRegistryKey:
        case kErrGetRegistryValue:
        case kErrSetRegistryValue:
        case kErrGetSettings:
        case kErrSaveProject: return kTypeFile;
        case kErrProcessDeviceMessage:
        case kErrValidateMessage:
        case kErrProcessTxData:
        case kErrProcessRxData: return kTypeIO;
        default: return kTypeCOM;
    }
}

// The optional decides the form, not the number in it: a 0 that is present still prints as
// 0x00000000. With 5 and "a.dll" the text is "ERROR: 0x00000005 in a.dll".
std::u16string ModuleText(std::optional<DWORD> systemError, std::u16string_view moduleFileName) {
    std::u16string text = systemError ? text::Format(u"ERROR: 0x%08X", *systemError) : std::u16string(u"ERROR");
    if (!moduleFileName.empty()) text += text::Format(u" in %s", moduleFileName);
    return text;
}

std::u16string ReportMessage(uint32_t id, std::u16string_view detail) {
    std::u16string message;
    for (char16_t c : detail) message.push_back(c == u'\n' || c == u'\r' ? u' ' : c);
    if (message.empty()) return std::u16string(ErrorText(id));
    // Id 1023 with the detail "a.xml" gives "a.xml (Failed on file open attempt)". An id without a
    // text adds nothing, so "Unknown Error" never follows a detail.
    if (HasErrorText(id)) message += text::Format(u" (%s)", ErrorText(id));
    return message;
}

}  // namespace velmora::framework

namespace {

// Hands the record over; `origin` is an address inside the module where the failure was found: the
// module text names its file and the source address is its place there.
void Deliver(const void* origin, const velmora::framework::ErrorReport& report) noexcept {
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
        // An offset says where only beside the module it is in: without the name it says nothing.
        const auto address =
            moduleName.empty() ? ULONG{0} : static_cast<ULONG>(velmora::com::ModuleOffsetOf(origin));
        velmora::com::BStr module(velmora::framework::ModuleText(report.systemError, moduleName));
        velmora::com::BStr text(velmora::framework::ReportMessage(report.id, report.detail));
        // The two holders own the texts up to this point, so leaving here hands nothing over.
        // Detach runs only once both exist, because SetError takes over both.
        if (!module.Get() || !text.Get()) return;
        // Both texts are handed over; the result is not looked at.
        errorManager->SetError(module.Detach(), velmora::framework::kPriorityLow,
                               report.type.value_or(velmora::framework::TypeOf(report.id)),
                               velmora::framework::kClassRuntime, report.hr, address, text.Detach());
    } catch (...) {
        // A report never throws into the failing method's own handling.
    }
}

}  // namespace

// Each entry point takes its own return address: the place in the reporting module that reported.
void ReportError(uint32_t id, HRESULT hr) noexcept {
    // Read here and passed on, because the same builtin inside Deliver would yield an address in
    // this file's code instead of the reporter's.
    Deliver(__builtin_return_address(0), velmora::framework::ErrorReport(id, hr));
}

void ReportError(uint32_t id, HRESULT hr, std::u16string_view detail) noexcept {
    Deliver(__builtin_return_address(0), velmora::framework::ErrorReport(id, hr, detail));
}

void ReportError(const velmora::framework::ErrorReport& report) noexcept {
    Deliver(__builtin_return_address(0), report);
}

void ReportErrorFrom(const void* origin, const velmora::framework::ErrorReport& report) noexcept {
    Deliver(origin, report);
}

// Rethrows the exception being handled to sort it by type, so a handler must be active: a bare
// throw without a current exception ends the process. The bad_alloc handler has to stay ahead of
// the one for std::exception, its base class, or it would not be reached.
void ReportCurrentException(uint32_t id) noexcept {
    const void* origin = __builtin_return_address(0);
    try {
        throw;
    } catch (const velmora::com::ComError& e) {
        Deliver(origin, velmora::framework::ErrorReport(id, e.Result()));
    } catch (const std::bad_alloc&) {
        velmora::com::NoteMemoryRefused();
        // The type is set explicitly because the id names the method, not the cause: 1012 alone
        // would be reported as kTypeCOM.
        Deliver(origin, velmora::framework::ErrorReport(id, E_OUTOFMEMORY).Type(velmora::framework::kTypeMemory));
    } catch (const std::exception& e) {
        // Declared outside the inner try because the report only views it until Deliver returns.
        // The conversion may throw, and an exception leaving this noexcept function would end the
        // process; with an empty text the message falls back to that of the id.
        std::u16string what;
        try {
            what = velmora::text::FromUtf8(e.what());
        } catch (...) {
            what.clear();
        }
        Deliver(origin, velmora::framework::ErrorReport(id, 0, what));
    } catch (...) {
        Deliver(origin, velmora::framework::ErrorReport(id));
    }
}
