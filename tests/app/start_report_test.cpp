// The registry's findings at the start: a box that says how many lines are not understood and
// shows the first few, and the error log that gets them once, not at every start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/start_report.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_text.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/support/test_support.h"

namespace velmora::app {
namespace {

std::string Utf8(const std::u16string& text) { return text::ToUtf8(text); }

registry::Findings Lines(size_t count) {
    registry::Findings findings;
    findings.file = "/data/root/registry.txt";
    findings.count = count;
    for (size_t i = 0; i < std::min(count, registry::detail::kListedFindings); ++i)
        findings.listed.push_back("line " + std::to_string(i + 2) + ": not understood, kept as it stands: x");
    return findings;
}

// The box names the file once, says how many lines there are, shows the first three and where the
// rest are: its text does not grow with the file.
TEST(RegistryFindings, TheBoxSaysTheCountAndTheFirstLines) {
    registry::Findings unreadable;
    unreadable.file = "/data/root/registry.txt";
    unreadable.unreadable = "\"/data/root/registry.txt\": a folder, not a file";
    const struct {
        const char* what;
        registry::Findings findings;
        std::string said;
    } cases[] = {
        {"one line", Lines(1),
         "The registry \"/data/root/registry.txt\" holds a line the program does not understand; it is kept as it "
         "stands:\nline 2: not understood, kept as it stands: x"},
        {"three lines", Lines(3),
         "The registry \"/data/root/registry.txt\" holds 3 lines the program does not understand; they are kept as "
         "they stand. The first of them:\nline 2: not understood, kept as it stands: x\nline 3: not understood, kept "
         "as it stands: x\nline 4: not understood, kept as it stands: x"},
        {"ten lines", Lines(10),
         "The registry \"/data/root/registry.txt\" holds 10 lines the program does not understand; they are kept as "
         "they stand. The first of them:\nline 2: not understood, kept as it stands: x\nline 3: not understood, kept "
         "as it stands: x\nline 4: not understood, kept as it stands: x\n... and 7 more, listed in the error log "
         "Windows/ErrorLog.txt."},
        {"a million lines", Lines(1000000),
         "The registry \"/data/root/registry.txt\" holds 1000000 lines the program does not understand; they are "
         "kept as they stand. The first of them:\nline 2: not understood, kept as it stands: x\nline 3: not "
         "understood, kept as it stands: x\nline 4: not understood, kept as it stands: x\n... and 999997 more; the "
         "error log Windows/ErrorLog.txt lists the first 100."},
        {"a file that cannot be read", unreadable,
         "\"/data/root/registry.txt\": a folder, not a file\nThe registry is not written, so that nothing in it is "
         "lost."},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(RegistryProblemsText(c.findings)), c.said) << c.what;
}

std::string ReadAll(const std::filesystem::path& file) { return fs::ReadFile(file).value_or(""); }

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Start after start the box tells the findings, and the error log gets them once: again only when
// the lines change or the log no longer holds them. However many lines, the log takes at most the
// first hundred and a count of the rest.
TEST(RegistryFindings, TheErrorLogGetsThemOnceNotAtEveryStart) {
    test::TestRoot root(false);
    const auto registryFile = root.path() / "registry.txt";
    const auto errorLog = root.path() / "Windows" / "ErrorLog.txt";
    std::string file = "[HKEY_LOCAL_MACHINE\\A]\n";
    for (int i = 0; i < 5000; ++i) file += "not a value " + std::to_string(i) + "\n";
    std::ofstream(registryFile, std::ios::binary) << file;

    ui::ScriptedMessageBoxes boxes;
    const auto start = [&] {
        TellRegistryProblems(0);
        return Count(ReadAll(errorLog), "Registry: ");
    };
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
    const std::string logged = ReadAll(errorLog);
    EXPECT_NE(logged.find("registry.txt\", line 2: not understood, kept as it stands: not a value 0"),
              std::string::npos);
    EXPECT_NE(logged.find("registry.txt\": 4900 more lines not understood are not listed here"), std::string::npos)
        << logged;
    // Later starts: the box again, the log as it was.
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
    EXPECT_EQ(ReadAll(errorLog), logged);
    ASSERT_EQ(boxes.Seen().size(), 3u);
    for (const auto& box : boxes.Seen())
        EXPECT_NE(box.text.find(u"holds 5000 lines the program does not understand"), std::u16string::npos);

    // A line changed: the findings are new, and logged.
    file.replace(file.find("not a value 7\n"), 14, "not a value seven\n");
    std::ofstream(registryFile, std::ios::binary | std::ios::trunc) << file;
    EXPECT_EQ(start(), 2 * (registry::detail::kListedFindings + 1));
    EXPECT_EQ(start(), 2 * (registry::detail::kListedFindings + 1));
    // The log removed, or written anew with other lines where the findings were: logged again.
    std::filesystem::remove(errorLog);
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
    const size_t size = ReadAll(errorLog).size();
    std::ofstream(errorLog, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
    EXPECT_EQ(start(), registry::detail::kListedFindings + 1);
}

}  // namespace
}  // namespace velmora::app
