// The standard error handlers: the behaviour that the error manager's handler tasks "LogError" and
// "LogAudit" run. Each record becomes one line of UTF-8 text at the end of "\Windows\ErrorLog.txt" or
// "\Windows\AuditLog.txt" in the device root, so that every name and note is kept as written.
#pragma once

#include <string>
#include <string_view>

#include "framework/include/errors.h"
#include "platform/com/unknown.h"

struct IStandardErrorHandlers : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("E4E92A07-C7D4-4438-B49E-F03870473295");
    virtual HRESULT LogError(ERROR_INFO* pErr) = 0;
    virtual HRESULT LogAudit(ERROR_INFO* pErr) = 0;

protected:
    ~IStandardErrorHandlers() = default;
};

inline constexpr CLSID CLSID_StandardErrorHandlers = velmora::com::Guid("93476835-D445-46FE-8CC5-C44202A0E4C3");

namespace velmora::faultlog {

inline constexpr char16_t kErrorLogPath[] = u"\\Windows\\ErrorLog.txt";
inline constexpr char16_t kAuditLogPath[] = u"\\Windows\\AuditLog.txt";

// The lines as they are written, CR LF included (UTF-8, never cut).
std::string ErrorLine(const ERROR_INFO& e);
std::string AuditLine(const ERROR_INFO& e);
// Appends one line to a device path in a single write; false when the file cannot be opened.
bool AppendLine(std::u16string_view devicePath, const std::string& line);
// A line that its log cannot take goes to the terminal (the standard error), after why: nothing
// the program finds wrong is lost unseen.
void LineToTerminal(std::string_view why, const std::string& line);

}  // namespace velmora::faultlog
