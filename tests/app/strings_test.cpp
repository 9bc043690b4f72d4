// Language tables: the primary language of the user's locale, and tables read from the program's
// folder only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/strings.h"
#include "app/text_files.h"
#include "platform/ui/resources.h"
#include "tests/support/test_support.h"

namespace velmora::app {
namespace {

TEST(Language, PrimaryLanguageOfTheLocale) {
    struct Case {
        const char* locale;
        int language;
    };
    for (const Case& c : {Case{"en_US.UTF-8", 9}, Case{"en_GB", 9}, Case{"de_DE.UTF-8", 7}, Case{"fr", 12},
                          Case{"ru_RU", 25}, Case{"C", 0}, Case{"", 0}, Case{"xx_YY", 0}}) {
        EXPECT_EQ(PrimaryLanguageOf(c.locale), c.language) << c.locale;
    }
}

TEST(Language, ATableIsTakenOnlyFromTheProgramsFolderAndNeverForEnglish) {
    test::TempDir folder;
    std::ofstream(folder.path() / "KV_Language_7.txt") << "4319=Messung abbrechen\n4521=Zeile eins\\nZeile zwei\r\nbad line\n=x\n";
    std::ofstream(folder.path() / "KV_Language_9.txt") << "4319=Should not load\n";

    EXPECT_EQ(LoadLanguageTable(folder.path(), 9), 0);
    EXPECT_EQ(LoadLanguageTable("relative/folder", 7), 0);
    EXPECT_EQ(LoadLanguageTable(folder.path(), 25), 0);  // no table for it
    EXPECT_EQ(String(kIdsAbortMeasurement), u"Abort Measurement");

    EXPECT_EQ(LoadLanguageTable(folder.path(), 7), 2);
    EXPECT_EQ(String(kIdsAbortMeasurement), u"Messung abbrechen");
    EXPECT_EQ(String(kIdsLinkFailed), u"Zeile eins\nZeile zwei");
    // Project names never come from a table.
    EXPECT_EQ(kSectionProject, u"SectionbySection");

    // Back to English for the other tests of this process.
    ProgramResources()->SetString(kIdsAbortMeasurement, u"Abort Measurement");
    ProgramResources()->SetString(kIdsLinkFailed, u"BlueTooth Communications Failed!!\nCheck BlueTooth Settings.");
}

TEST(Language, ATableThatIsAPipeOrTooLargeIsNotWaitedOnOrRead) {
    test::TempDir folder;
    ASSERT_EQ(::mkfifo((folder.path() / "KV_Language_7.txt").c_str(), 0600), 0);  // nobody writes to it
    EXPECT_EQ(LoadLanguageTable(folder.path(), 7), 0);
    {
        std::ofstream big(folder.path() / "KV_Language_12.txt");
        big << "4319=Abandonner la mesure\n";
        big.seekp(static_cast<std::streamoff>(kLanguageTableLimit));
        big << "\n";
    }
    EXPECT_EQ(LoadLanguageTable(folder.path(), 12), 0);
    EXPECT_EQ(String(kIdsAbortMeasurement), u"Abort Measurement");
}

// An installation links the program into its folder, and the files installed beside it (language
// tables, the summary export's style sheet) are looked for there: the program started through the
// link takes the link's folder as its own. This test binary plays the program: started again
// through a link, it writes the folder it found into the file the parent names.
TEST(Language, TheProgramsFolderIsTheOneItWasStartedFrom) {
    if (const char* out = std::getenv("VELMORA_PROGRAM_FOLDER_OUT")) {
        std::ofstream(out) << ProgramFolder().string();
        return;
    }
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramFolder(), self.parent_path());

    test::TempDir root;
    const auto installed = root.path() / "Program Files" / "Velmora";
    std::filesystem::create_directories(installed);
    std::filesystem::create_symlink(self, installed / "program");
    struct Case {
        std::string start;  // the command line's start, from `root`
        const char* how;
    };
    for (const Case& c : {Case{"'" + (installed / "program").string() + "'", "an absolute path"},
                          Case{"'./Program Files/Velmora/program'", "a path relative to the start folder"}}) {
        const auto out = root.path() / "folder.txt";
        std::filesystem::remove(out);
        const std::string command = "cd '" + root.path().string() + "' && VELMORA_PROGRAM_FOLDER_OUT='" +
                                    out.string() + "' " + c.start +
                                    " --gtest_filter=Language.TheProgramsFolderIsTheOneItWasStartedFrom >/dev/null 2>&1";
        ASSERT_EQ(test::RunCommand(command), 0) << c.how;
        std::ifstream in(out);
        const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(found, installed.string()) << c.how;
    }
}

}  // namespace
}  // namespace velmora::app
