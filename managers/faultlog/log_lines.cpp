#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "managers/faultlog/standard_error_handlers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::faultlog {

namespace {

constexpr std::u16string_view kNone = u"none";

std::u16string orBlank(BSTR s) {
    if (!s || !*s) return u" ";
    return std::u16string(text::View(s));
}

std::u16string codeText(DWORD code, std::initializer_list<const char16_t*> texts, DWORD first) {
    if (code >= first && code - first < texts.size()) return *(texts.begin() + (code - first));
    return text::Format(u"%u", code);  // a code outside the table shows as its number
}

}  // namespace

std::string ErrorLine(const ERROR_INFO& e) {
    const auto& t = e.dtTimeOfError;
    // A record without a result code or a source address says so: 0 would read as success and as
    // an address.
    const std::u16string address =
        e.dwAddress ? text::Format(u"%ld", static_cast<int32_t>(e.dwAddress)) : std::u16string(kNone);
    const std::u16string code =
        e.hrWin ? text::Format(u"0x%08x", static_cast<uint32_t>(e.hrWin)) : std::u16string(kNone);
    const std::u16string line = text::Format(
        u"%02d/%02d/%02d %02d:%02d:%02d | Module: %s | Source Addr: %s | Class: %s | Type: %s | Priority: %s | "
        u"HRESULT %s | Msg: %s\r\n",
        t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, orBlank(e.bstrModuleName), address,
        codeText(e.dwClass, {u"Runtime", u"Debug"}, 0), codeText(e.dwType, {u"IO", u"File", u"Memory", u"Win32", u"COM"}, 1),
        codeText(e.dwPriority, {u"Low", u"Medium", u"High"}, 0), code, orBlank(e.bstrMsg));
    return text::ToUtf8(line);
}

std::string AuditLine(const ERROR_INFO& e) {
    const auto& t = e.dtTimeOfError;
    const std::u16string line = text::Format(u"%02d/%02d/%02d %02d:%02d:%02d | User: %s | Event: %s\r\n", t.wDay,
                                             t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond,
                                             orBlank(e.bstrModuleName), orBlank(e.bstrMsg));
    return text::ToUtf8(line);
}

bool AppendLine(std::u16string_view devicePath, const std::string& line) {
    const auto mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return false;
    std::error_code ec;
    std::filesystem::create_directories(mapped.path.parent_path(), ec);
    // Never waits: a named pipe or a device put in the log's place is refused, not written to.
    const int fd = fs::OpenRegularFile(mapped.path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return false;
    // One write per line: lines of concurrent writers never interleave.
    size_t done = 0;
    bool ok = true;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

void LineToTerminal(std::string_view why, const std::string& line) {
    std::string shown = line;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    std::fprintf(stderr, "Velmora: %.*s: %s\n", static_cast<int>(why.size()), why.data(), shown.c_str());
    std::fflush(stderr);
}

}  // namespace velmora::faultlog
