/*
 * Turns a failed start or a faulty registry into error log lines and message boxes. Registry
 * findings enter at TellRegistryProblems; LoggedBefore checks the note against the log itself,
 * LogFindings writes both when that check fails, and the box is shown either way. A plain reason
 * takes the shorter way through TellStartProblem. Both paths shape their log lines with
 * StartProblemLine. The note and the log are the state carried between starts, so LogFindings and
 * LoggedBefore must agree on the note's layout.
 */
#include "app/start_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "framework/include/errors.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_text.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::app {

namespace {

constexpr std::u16string_view kCaption = u"Velmora";

constexpr std::u16string_view kErrorLogShown = u"Windows/ErrorLog.txt";

bool Log(std::u16string_view message) {
    return faultlog::AppendLine(faultlog::kErrorLogPath, StartProblemLine(message));
}

// --- The registry's findings in the error log, once ------------------------------------------
//
// The note registry.told holds one line: the findings' fingerprint, the offset in the error log
// where their first line was written, that line's length and its fingerprint. The line carries the
// time stamp of the start that wrote it, so a log emptied, removed or written anew never holds it
// there: then the findings are logged again.

constexpr size_t kLongestNote = 128;
// Bounds the length read from the note before a buffer of that size is allocated, so a damaged
// note cannot ask for more than 65536 bytes.
constexpr uint64_t kLongestLine = 64 * 1024;

std::filesystem::path ToldNote() { return fs::DeviceRoot() / kRegistryToldFile; }

std::optional<std::filesystem::path> ErrorLogFile() {
    const fs::MappedPath mapped = fs::MapDevicePath(std::u16string_view(faultlog::kErrorLogPath));
    if (!mapped) return std::nullopt;
    return mapped.path;
}

std::u16string FindingLine(const std::string& file, const std::string& finding) {
    return text::FromUtf8("Registry: \"" + file + "\", " + finding);
}

// Any doubt counts as not logged: a missing or malformed note, other findings, a log that cannot
// be opened, a short read or different bytes at the offset. The cost is a repeated entry rather
// than a lost one.
bool LoggedBefore(const registry::Findings& findings) {
    std::string note;
    if (fs::ReadWholeFile(ToldNote(), kLongestNote, note) != fs::ReadStatus::Ok) return false;
    unsigned long long fingerprint = 0, offset = 0, length = 0, line = 0;
    if (std::sscanf(note.c_str(), "%llx %llu %llu %llx", &fingerprint, &offset, &length, &line) != 4) return false;
    if (fingerprint != findings.fingerprint || length == 0 || length > kLongestLine) return false;
    const auto log = ErrorLogFile();
    if (!log) return false;
    const fs::Descriptor in(fs::OpenRegularFile(*log, fs::OpenMode::kRead));
    if (in.get() < 0) return false;
    std::string written(length, '\0');
    return ::pread(in.get(), written.data(), length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length) &&
           registry::detail::FingerprintOf(written) == line;
}

// Writes the findings to the error log (the first ones a line each, the count of the rest in one
// line) and notes where they went.
void LogFindings(const registry::Findings& findings) {
    const auto log = ErrorLogFile();
    // The size must be taken before anything is appended, since it becomes the first line's
    // offset. With a log of 1200 bytes and a first line of 90, the note holds 1200 and 90, and the
    // next start reads bytes 1200 to 1289.
    const std::optional<fs::EntryInfo> before = log ? fs::InfoOf(*log) : std::nullopt;
    const std::string file = text::ToUtf8(fs::DisplayPath(findings.file));
    std::vector<std::u16string> lines;
    if (!findings.unreadable.empty()) lines.push_back(text::FromUtf8("Registry: " + findings.unreadable));
    for (const std::string& finding : findings.listed) lines.push_back(FindingLine(file, finding));
    if (findings.count > findings.listed.size())
        lines.push_back(
            text::FromUtf8(text::Format8("Registry: \"%s\": %zu more lines not understood are not listed "
                                         "here; the file keeps them as they stand.",
                                         file.c_str(), findings.count - findings.listed.size())));
    // An unreadable file or a nonzero count puts at least one line in the list, so front() has
    // something to return. The line is built once and kept: built again it could carry a later
    // time stamp, and its fingerprint would not match the log.
    const std::string first = StartProblemLine(lines.front());
    // Without the first line in the log no note is written, so the next start tries again.
    if (!faultlog::AppendLine(faultlog::kErrorLogPath, first)) return;
    for (size_t i = 1; i < lines.size(); ++i) Log(lines[i]);
    // The fields follow the order and bases that LoggedBefore scans: hexadecimal, decimal,
    // decimal, hexadecimal. Even with 20 digits in both decimals the note takes 76 characters,
    // below kLongestNote.
    fs::WriteFileAtomic(
        ToldNote(), text::Format8("%016llx %llu %zu %016llx\n", static_cast<unsigned long long>(findings.fingerprint),
                                  static_cast<unsigned long long>(before ? before->size : 0), first.size(),
                                  static_cast<unsigned long long>(registry::detail::FingerprintOf(first))));
}

}  // namespace

std::string StartProblemLine(std::u16string_view message) {
    ERROR_INFO record{};
    record.bstrModuleName = SysAllocString(u"Velmora");
    record.dwPriority = framework::kPriorityHigh;
    record.dwType = framework::kTypeFile;
    record.dwClass = framework::kClassRuntime;
    record.hrWin = 0;  // no result code of its own: what one gave is in the message
    record.bstrMsg = SysAllocStringLen(message.data(), static_cast<uint32_t>(message.size()));
    record.dtTimeOfError = clock::Default().LocalTime();
    std::string line = faultlog::ErrorLine(record);
    // Both strings belong to this function and are released only after ErrorLine has read them.
    SysFreeString(record.bstrModuleName);
    SysFreeString(record.bstrMsg);
    return line;
}

std::u16string RegistryProblemsText(const registry::Findings& findings) {
    std::u16string shown;
    if (!findings.unreadable.empty())
        shown = text::FromUtf8(findings.unreadable) + u"\nThe registry is not written, so that nothing in it is lost.";
    if (findings.count == 0) return shown;
    if (!shown.empty()) shown += u"\n";
    const std::u16string file = fs::DisplayPath(findings.file);
    shown += findings.count == 1
                 ? text::Format(
                       u"The registry \"%s\" holds a line the program does not understand; it is kept as it "
                       u"stands:",
                       file)
                 : text::Format(
                       u"The registry \"%s\" holds %zu lines the program does not understand; they are kept "
                       u"as they stand. The first of them:",
                       file, findings.count);
    // With 7 findings, all listed, the box shows 3 and says 4 more are in the error log. With 50
    // found and 20 listed, it says 47 more and that the log lists the first 20.
    const size_t shownLines = std::min({findings.count, findings.listed.size(), kShownFindings});
    for (size_t i = 0; i < shownLines; ++i) shown += u"\n" + text::FromUtf8(findings.listed[i]);
    if (findings.count > shownLines) {
        shown += findings.listed.size() >= findings.count
                     ? text::Format(u"\n... and %zu more, listed in the error log %s.", findings.count - shownLines,
                                    kErrorLogShown)
                     : text::Format(u"\n... and %zu more; the error log %s lists the first %zu.",
                                    findings.count - shownLines, kErrorLogShown, findings.listed.size());
    }
    return shown;
}

void TellRegistryProblems(uint32_t owner) {
    const registry::Findings findings = registry::Problems();
    if (findings.Empty()) return;
    if (!LoggedBefore(findings)) LogFindings(findings);
    ui::MessageBox(owner, RegistryProblemsText(findings), kCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

bool TellStartProblem(uint32_t owner, std::u16string_view reason) {
    // The log is tried before the box opens and its result kept, so the operator is told even when
    // the log refuses the line.
    const bool logged = Log(reason);
    ui::MessageBox(owner, reason, kCaption, ui::MB_OK | ui::MB_ICONSTOP);
    return logged;
}

}  // namespace velmora::app
