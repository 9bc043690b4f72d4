#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "framework/include/behavior.h"
#include "managers/faultlog/repeated_failures.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

using namespace velmora;

namespace {

ERROR_INFO record(DWORD priority, DWORD type, DWORD cls, const char16_t* module, const char16_t* message) {
    ERROR_INFO e{};
    e.dwPriority = priority;
    e.dwType = type;
    e.dwClass = cls;
    e.hrWin = E_POINTER;
    e.bstrModuleName = module ? SysAllocString(module) : nullptr;
    e.bstrMsg = message ? SysAllocString(message) : nullptr;
    e.dtTimeOfError = SYSTEMTIME{2026, 12, 1, 14, 9, 5, 7, 0};
    return e;
}

void release(ERROR_INFO& e) {
    SysFreeString(e.bstrModuleName);
    SysFreeString(e.bstrMsg);
}

std::string logFile(const char16_t* devicePath) {
    return fs::ReadFile(fs::MapDevicePath(std::u16string_view(devicePath)).path).value_or("<missing>");
}

}  // namespace

TEST(FaultLogLines, FormatsOfTheErrorAndAuditLines) {
    struct Case {
        ERROR_INFO e;
        std::string line;
    };
    Case cases[] = {
        {record(0, 4, 0, u"ERROR: 0x00000002 in TAVO_Hub.so", u"Failed in method BuildArray()"),
         "14/12/2026 09:05:07 | Module: ERROR: 0x00000002 in TAVO_Hub.so | Source Addr: 4660 | Class: Runtime | "
         "Type: Win32 | Priority: Low | HRESULT 0x80004003 | Msg: Failed in method BuildArray()\r\n"},
        {record(2, 5, 1, u"m", u""),
         "14/12/2026 09:05:07 | Module: m | Source Addr: -1 | Class: Debug | Type: COM | Priority: High | "
         "HRESULT 0x80004003 | Msg:  \r\n"},
        // A record without a result code or a source address says "none" for each: 0 would read as
        // success and as an address.
        {record(0, 1, 0, u"ERROR in libVelmoraUi.so", u"the alarms cannot be played"),
         "14/12/2026 09:05:07 | Module: ERROR in libVelmoraUi.so | Source Addr: none | Class: Runtime | "
         "Type: IO | Priority: Low | HRESULT none | Msg: the alarms cannot be played\r\n"},
    };
    cases[0].e.dwAddress = 0x1234;
    cases[1].e.dwAddress = 4294967295u;
    cases[2].e.hrWin = 0;
    for (auto& c : cases) {
        EXPECT_EQ(faultlog::ErrorLine(c.e), c.line);
        release(c.e);
    }
    auto audit = record(0, 0, 0, nullptr, u"Transect 3 started");
    EXPECT_EQ(faultlog::AuditLine(audit), "14/12/2026 09:05:07 | User:   | Event: Transect 3 started\r\n");
    release(audit);

    // Every character is written as UTF-8: a file name in Cyrillic, euro signs and an accented
    // letter; a lone surrogate (half a character) becomes the replacement character.
    auto named =
        record(0, 2, 0, u"m", u"\\My Documents\\\u0420\u0435\u043a\u0430\u20ac\u20acCaf\u00e9000r.000 \xD800!");
    const std::string namedLine = faultlog::ErrorLine(named);
    EXPECT_NE(namedLine.find("Msg: \\My Documents\\\u0420\u0435\u043a\u0430\u20ac\u20acCaf\u00e9000r.000 \uFFFD!\r\n"),
              std::string::npos)
        << namedLine;
    auto event = record(0, 0, 0, u"Op\u00e9rateur", u"Transect \u20ac");
    EXPECT_EQ(faultlog::AuditLine(event), "14/12/2026 09:05:07 | User: Op\u00e9rateur | Event: Transect \u20ac\r\n");
    release(named);
    release(event);

    // A long message is written whole.
    const std::u16string longText(400, u'x');
    auto e = record(0, 4, 0, u"m", longText.c_str());
    const auto line = faultlog::ErrorLine(e);
    EXPECT_EQ(line.substr(line.size() - 402), std::string(400, 'x') + "\r\n");
    release(e);
}

TEST(StandardErrorHandlers, AppendOneLinePerRecordToItsLog) {
    test::TestRoot root;
    com::ComPtr<IBehavior> handlers;
    ASSERT_EQ(com::CreateInstance(u"TAVO_FaultLog.StandardErrorHandlers.1", &handlers), S_OK);
    char16_t logError[] = u"LogError", logAudit[] = u"LogAudit";
    auto error = record(0, 4, 0, u"mod", u"first");
    auto second = record(1, 2, 0, u"mod", u"second");
    auto audit = record(0, 0, 0, u"operator", u"event");
    handlers->Execute(logError, nullptr, nullptr, reinterpret_cast<BYTE*>(&error), nullptr, nullptr, 0, 0);
    EXPECT_EQ(logFile(faultlog::kAuditLogPath), "<missing>");  // the audit log is untouched
    handlers->Execute(logAudit, nullptr, nullptr, reinterpret_cast<BYTE*>(&audit), nullptr, nullptr, 0, 0);
    handlers->Execute(logError, nullptr, nullptr, reinterpret_cast<BYTE*>(&second), nullptr, nullptr, 0, 0);
    EXPECT_EQ(logFile(faultlog::kErrorLogPath), faultlog::ErrorLine(error) + faultlog::ErrorLine(second));
    EXPECT_EQ(logFile(faultlog::kAuditLogPath), faultlog::AuditLine(audit));

    // Another method and a missing record do nothing; the chain always goes on (another method
    // fails: the handlers do not hold it).
    char16_t other[] = u"Other";
    EXPECT_EQ(handlers->Execute(other, nullptr, nullptr, reinterpret_cast<BYTE*>(&error), nullptr, nullptr, 0, 0),
              E_NOTIMPL);
    EXPECT_EQ(handlers->Execute(logError, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(logFile(faultlog::kErrorLogPath), faultlog::ErrorLine(error) + faultlog::ErrorLine(second));
    for (auto* e : {&error, &second, &audit}) release(*e);
}

// A failure at a moment: seconds after 14/12/2026 09:05:00.
struct Occurrence {
    int second;
    const char16_t* module = u"ERROR in TAVO_Hub.so";
    const char16_t* message = u"\"Ensemble\" took no message (no such array)";
    HRESULT code = E_POINTER;
};

ERROR_INFO at(const Occurrence& o) {
    auto e = record(0, 2, 0, o.module, o.message);
    e.hrWin = o.code;
    e.dtTimeOfError = clock::CalendarTime(clock::CalendarMilliseconds(e.dtTimeOfError) + o.second * 1000LL);
    return e;
}

// The message of a count line of the failure above.
std::string Counted(const std::string& told, const char* message = "\"Ensemble\" took no message (no such array)") {
    return " | Msg: the same failure came again " + told + ": " + message + "\r\n";
}

// The error log's lines for failures that come at these moments, and those that close it: one line
// when a failure is first met; its repeats counted, a count line when a minute has passed since the
// last line about it, and one at the close; each other failure (module, code or message) told as it
// comes; a failure quiet for a minute told again as it comes.
TEST(RepeatedFailures, AFailureIsWrittenOnceThenCountedEachMinuteAndAtTheClose) {
    const Occurrence other{3, u"ERROR in TAVO_Hub.so", u"another failure"};
    const Occurrence otherModule{4, u"ERROR in TAVO_Links.so"};
    const Occurrence otherCode{5, u"ERROR in TAVO_Hub.so", u"\"Ensemble\" took no message (no such array)", E_FAIL};
    struct Case {
        const char* what;
        std::vector<Occurrence> failures;
        std::vector<std::string> lines;  // a line of its own: "=" and the second; a count: "#" and what it says
    } cases[] = {
        {"once", {{0}}, {"=0"}},
        {"fifty times in a second", {}, {"=0", "#49 times from 09:05:07 to 09:05:07"}},
        {"twice, the count at the close", {{0}, {20}}, {"=0", "#at 09:05:27"}},
        {"three others beside it, each told once",
         {{0}, other, otherModule, otherCode, {6}, other, otherModule, otherCode},
         {"=0", "=3", "=4", "=5", "#at 09:05:13", "#at 09:05:10", "#at 09:05:11", "#at 09:05:12"}},
        {"every second for three minutes: a count a minute",
         {},
         {"=0", "#60 times from 09:05:08 to 09:06:07", "#60 times from 09:06:08 to 09:07:07",
          "#60 times from 09:07:08 to 09:08:07", "#at 09:08:08"}},
        {"quiet for a minute, then again: told again", {{0}, {61}, {62}}, {"=0", "=61", "#at 09:06:09"}},
    };
    for (int i = 0; i < 50; ++i) cases[1].failures.push_back({0});
    for (int i = 0; i <= 181; ++i) cases[4].failures.push_back({i});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faultlog::RepeatedFailures repeats;
        std::vector<std::string> written, expected;
        for (const Occurrence& o : c.failures) {
            auto e = at(o);
            if (auto line = repeats.Take(e)) written.push_back(*line);
            release(e);
        }
        for (const std::string& line : repeats.Close()) written.push_back(line);
        EXPECT_TRUE(repeats.Close().empty());  // what was said is forgotten
        ASSERT_EQ(written.size(), c.lines.size());
        for (size_t k = 0; k < written.size(); ++k) {
            const std::string& want = c.lines[k];
            if (want[0] == '=') {
                const int second = std::stoi(want.substr(1));
                const auto same = std::find_if(c.failures.begin(), c.failures.end(),
                                               [&](const Occurrence& o) { return o.second == second; });
                auto e = at(*same);
                EXPECT_EQ(written[k], faultlog::ErrorLine(e)) << k;
                release(e);
            } else {
                EXPECT_NE(written[k].find(" | Msg: the same failure came again " + want.substr(1) + ": "), std::string::npos)
                    << k << ": " << written[k];
            }
        }
    }
}

// The count line keeps the failure's module, code and kind, so that it reads as the failure's own
// line, and takes the time of the last repeat it counts.
TEST(RepeatedFailures, TheCountLineIsTheFailuresLineWithItsCount) {
    faultlog::RepeatedFailures repeats;
    auto first = at({0}), second = at({30}), third = at({45});
    ASSERT_TRUE(repeats.Take(first));
    EXPECT_FALSE(repeats.Take(second));
    EXPECT_FALSE(repeats.Take(third));
    const std::vector<std::string> close = repeats.Close();
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0], "14/12/2026 09:05:52 | Module: ERROR in TAVO_Hub.so | Source Addr: none | Class: Runtime | "
                        "Type: File | Priority: Low | HRESULT 0x80004003" +
                            Counted("2 times from 09:05:37 to 09:05:52"));
    for (auto* e : {&first, &second, &third}) release(*e);
}

// Through the error log's handler: a failure that comes at every ensemble adds one line, however
// often it comes; its count is written when the handler closes.
TEST(StandardErrorHandlers, ARepeatingFailureAddsOneLineAndItsCountAtTheClose) {
    test::TestRoot root;
    com::ComPtr<IBehavior> handlers;
    ASSERT_EQ(com::CreateInstance(u"TAVO_FaultLog.StandardErrorHandlers.1", &handlers), S_OK);
    char16_t logError[] = u"LogError";
    auto failure = at({0});
    for (int i = 0; i < 500; ++i)
        handlers->Execute(logError, nullptr, nullptr, reinterpret_cast<BYTE*>(&failure), nullptr, nullptr, 0, 0);
    EXPECT_EQ(logFile(faultlog::kErrorLogPath), faultlog::ErrorLine(failure));
    handlers->UnInitialize();
    const std::string log = logFile(faultlog::kErrorLogPath);
    EXPECT_EQ(log.substr(0, faultlog::ErrorLine(failure).size()), faultlog::ErrorLine(failure));
    EXPECT_TRUE(log.ends_with(Counted("499 times from 09:05:07 to 09:05:07"))) << log;
    release(failure);
}

// A named pipe put in the error log's place never blocks the logger: with nobody reading it, and
// with a reader waiting, the line is refused at once and nothing goes into the pipe.
TEST(StandardErrorHandlers, APipeInTheLogsPlaceIsRefusedWithoutWaiting) {
    test::TestRoot root;
    const auto log = fs::MapDevicePath(std::u16string_view(faultlog::kErrorLogPath)).path;
    std::filesystem::create_directories(log.parent_path());
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader waits" : "nobody reads");
        const int readEnd = reader ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        auto written = std::async(std::launch::async, [] { return faultlog::AppendLine(faultlog::kErrorLogPath, "a line\r\n"); });
        const bool done = written.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!done) {
            // Let the blocked writer go, so that the test can end.
            const int release = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
            written.wait();
            ::close(release);
        }
        ASSERT_TRUE(done);
        EXPECT_FALSE(written.get());
        if (readEnd >= 0) {
            char buffer[16];
            EXPECT_LE(::read(readEnd, buffer, sizeof buffer), 0);
            ::close(readEnd);
        }
    }
}
