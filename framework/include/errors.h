// Error reporting: the error record, the error manager's interface and class identity, the shared
// table of error texts, and ReportError, with which a reporting component hands one record to the
// single error manager of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/com/com.h"

// One error (or audit event) as the error manager queues it and the analyzer and handlers read it.
// It crosses deliverables as the bytes of the whole record inside the process: native layout.
struct ERROR_INFO {
    BSTR bstrModuleName;  // ReportError: "ERROR in %s" (the reporting module's file), or "ERROR:
                          // 0x%08X in %s" with the system's error number of this failure; the user
                          // for an audit event
    DWORD dwPriority;     // ErrorPriority
    DWORD dwType;         // ErrorType
    DWORD dwClass;        // ErrorClass
    HRESULT hrWin;        // result code of the failure (0 when none is known)
    DWORD dwAddress;      // source address: where in its module the report was made (0 when unknown)
    BSTR bstrMsg;         // what failed: the detail, then the text of the error id; the event for an audit
    SYSTEMTIME dtTimeOfError;  // local time at which the error manager accepted the record
};

namespace velmora::framework {
enum ErrorPriority : DWORD { kPriorityLow = 0, kPriorityMedium = 1, kPriorityHigh = 2 };
enum ErrorType : DWORD { kTypeAudit = 0, kTypeIO = 1, kTypeFile = 2, kTypeMemory = 3, kTypeWin32 = 4, kTypeCOM = 5 };
enum ErrorClass : DWORD { kClassRuntime = 0, kClassDebug = 1 };
}  // namespace velmora::framework

struct IErrorManager : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("B40F9FCC-6F39-4C3A-AC18-F14240990D3D");
    // Queues one record. Both texts are handed over: the caller neither frees nor keeps them.
    virtual HRESULT SetError(BSTR bstrModuleName, ULONG dwPriority, ULONG dwType, ULONG dwClass, HRESULT hrWin,
                             ULONG dwAddress, BSTR bstrErrMsg) = 0;

protected:
    ~IErrorManager() = default;
};

// The error analyzer: which handler task deals with a record.
struct IErrorAnalyzer : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("14B371C3-ECD1-4E16-92FB-F28A0228A3C4");
    // The record comes by value; *pszTask receives a task-allocated text the caller frees.
    virtual HRESULT Analyze(ERROR_INFO e, LPWSTR* pszTask) = 0;

protected:
    ~IErrorAnalyzer() = default;
};

inline constexpr const IID& IID_IErrorManager = IErrorManager::kIID;
inline constexpr const IID& IID_IErrorAnalyzer = IErrorAnalyzer::kIID;
// The error manager's fixed identity, the same in every reporter (one instance per process).
inline constexpr CLSID CLSID_ErrorManager = velmora::com::Guid("D2770E00-935B-4CE3-B8D7-0FDBA0DC3C1E");
inline constexpr char16_t kErrorManagerProgId[] = u"TAVO_Faults.ErrorManager.1";
inline constexpr CLSID CLSID_ErrorAnalyzer = velmora::com::Guid("A793490A-4E7F-4C43-8EE4-79B896252246");
inline constexpr char16_t kErrorAnalyzerProgId[] = u"TAVO_Triage.ErrorAnalyzer.1";
// The error manager's handler tasks that the analyzer names: "LogAudit" for an audit event,
// "LogError" for every other record.
inline constexpr std::u16string_view kLogErrorTask = u"LogError";
inline constexpr std::u16string_view kLogAuditTask = u"LogAudit";

namespace velmora::framework {

// Error ids of the shared table (texts in errors.cpp, kept exactly as the logs have always shown).
enum ErrorId : uint32_t {
    kErrWriteData = 101,  // the port behaviour's write failure
    kErrAddMessage = 1000,
    kErrReadMessage = 1001,
    kErrProcessEnsemble = 1002,
    kErrCodecCall = 1003,
    kErrCreateObject = 1004,
    kErrRestoreArray = 1005,
    kErrCreateApplicationComponents = 1006,
    kErrCreate = 1007,
    kErrClsidNotFound = 1008,
    kErrComponentIdMismatch = 1009,
    kErrBuildArray = 1010,
    kErrCreateTask = 1011,
    kErrExecute = 1012,
    kErrExecuteCommand = 1013,
    kErrSendEvent = 1014,
    kErrMemoryAllocation = 1015,
    kErrProcessDeviceMessage = 1016,
    kErrValidateMessage = 1017,
    kErrSchemaParser = 1018,
    kErrGetBehaviors = 1019,
    kErrComponentTypeMismatch = 1020,
    kErrInitializeControl = 1021,
    kErrXmlNotWellFormed = 1022,
    kErrFileOpen = 1023,
    kErrLoadDocument = 1024,
    kErrGetApplicationComponents = 1025,
    kErrGetTaskComponents = 1026,
    kErrGetSystemDefaults = 1027,
    kErrCreateRegistryKey = 1028,
    kErrGetRegistryValue = 1029,
    kErrSetRegistryValue = 1030,
    kErrGetSettings = 1031,
    kErrSaveProject = 1032,
    kErrAddNewChildElement = 1033,
    kErrAddNewAttribute = 1034,
    kErrProcessTxData = 1035,
    kErrProcessRxData = 1036,
    kErrCreateSchema = 1037,
    kErrFillSchemaFromId = 1038,
    kErrFillSchemaFromIndex = 1039,
    kErrFillSchemaWithIndex = 1040,
    kErrInitialize = 1041,
    kErrUnInitialize = 1042,
    kErrGetNameType = 1043,
    kErrRead = 1044,
    kErrUpdateLayout = 1045,
    kErrGetProjectNode = 1046,
    kErrLoadProject = 1047,
    kErrLoadTasks = 1048,
    kErrGetTasks = 1049,
    kErrGetNumProjects = 1050,
    kErrGetProjectName = 1051,
    kErrRemoveManagerInstance = 1052,
};

inline constexpr std::u16string_view kUnknownErrorText = u"Unknown Error";

// The text of an error id; "Unknown Error" for an id the table does not hold.
std::u16string_view ErrorText(uint32_t id);
// Whether the table holds a text for the id.
bool HasErrorText(uint32_t id);

// The kind of failure an id stands for, as the error log names it: the message store's and
// allocations' failures are Memory, files' (the configuration, the registry, the logs, the raw data
// files) File, the instrument line's IO, every other failure of a component's method COM.
ErrorType TypeOf(uint32_t id);

// The module text of a report: "ERROR in %s" with the reporting module's file name, or "ERROR:
// 0x%08X in %s" with the system's error number of this very failure when it has one ("ERROR" and
// "ERROR: 0x%08X" without a name). Never a number the failure did not give: a thread's last error
// may be left from anything before it. Built whole, however long the name.
std::u16string ModuleText(std::optional<DWORD> systemError, std::u16string_view moduleFileName);

// The message of a report: what the detail says first, then the text of `id` in brackets ("Unknown
// Error" alone only when there is neither a detail nor a text), kept on one line.
std::u16string ReportMessage(uint32_t id, std::u16string_view detail);

// One report, for what ReportError(id, hr, detail) cannot say:
//     ReportError(ErrorReport(kErrWriteData, E_FAIL, detail).SystemError(errno));
struct ErrorReport {
    explicit ErrorReport(uint32_t id_, HRESULT hr_ = 0, std::u16string_view detail_ = {})
        : id(id_), hr(hr_), detail(detail_) {}
    // The kind of failure, when it is not the id's.
    ErrorReport& Type(ErrorType kind) {
        type = kind;
        return *this;
    }
    // The system's error number (errno) that this very failure gave.
    ErrorReport& SystemError(DWORD number) {
        systemError = number;
        return *this;
    }

    uint32_t id;
    HRESULT hr;                        // the failure's result code; 0 when it has none
    std::u16string_view detail;        // what the text of `id` cannot say (which file, which name)
    std::optional<ErrorType> type;     // by default TypeOf(id)
    std::optional<DWORD> systemError;  // the system's error number of this failure, if any
};

}  // namespace velmora::framework

// Hands one record to the error manager: the module text of the reporting module, priority low,
// the type of `id`, class run time, hr (0: the failure has no code), the source address (where in
// its module the report was made) and the text of `id`. A report that cannot reach the error
// manager is dropped; nothing of the report comes back to the caller.
void ReportError(uint32_t id, HRESULT hr) noexcept;
// The same with what the text of `id` cannot say (which file, which line): the message is the
// detail, then the text of `id` in brackets, kept on one line.
void ReportError(uint32_t id, HRESULT hr, std::u16string_view detail) noexcept;
void ReportError(const velmora::framework::ErrorReport& report) noexcept;
// The same for a report that a layer below the framework hands on (it cannot reach the error
// manager itself): the module text and the source address are those of `origin`, an address inside
// the module where the failure was found, not the caller's.
void ReportErrorFrom(const void* origin, const velmora::framework::ErrorReport& report) noexcept;
// From inside a catch block: the exception being handled, with the id of the method it left. A
// ComError gives its result code; std::bad_alloc E_OUTOFMEMORY (a Memory failure); any other
// exception no code, a std::exception its text as the detail.
void ReportCurrentException(uint32_t id) noexcept;

namespace velmora::framework {

// Runs a method body inside the handler every reporting interface method has: the exception is
// reported (ReportCurrentException) with the method's id, and the method answers E_FAIL.
template <typename Body>
HRESULT GuardedMethod(uint32_t id, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCurrentException(id);
    }
    return E_FAIL;
}

}  // namespace velmora::framework
