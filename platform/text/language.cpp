/*
 * Works out which language the user wants and loads the matching translation table. The locale
 * name from UserLocale goes through PrimaryLanguageOf to a number, and ReadLanguageTable needs
 * that number and the path from ProgramFolder to find and parse the file. Failures show as an
 * empty string, 0, an empty path or an empty list. The folder, kept from the first call on, is the
 * only state.
 */
#include "platform/text/language.h"

#include <sys/auxv.h>

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::text {
namespace {

// ISO 639 language codes and the primary language numbers of the system's locale ids.
constexpr std::pair<std::string_view, int> kLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24},
    {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"ur", 32},
    {"id", 33}, {"uk", 34}, {"be", 35}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"fa", 41},
    {"vi", 42},
};

}  // namespace

int PrimaryLanguageOf(std::string_view locale) {
    // Cuts at the first separator, so "pt-BR" is looked up as "pt" and gives 22; without a
    // separator, end is npos and the whole name is used. The match is case-sensitive.
    const auto end = locale.find_first_of("_.@-");
    const std::string_view code = locale.substr(0, end);
    for (const auto& [name, number] : kLanguages)
        if (code == name) return number;
    return 0;
}

std::string UserLocale() {
    // A variable set to an empty value counts as unset, and the next one is tried.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

std::filesystem::path ProgramFolder() {
    // Taken once: a relative start path means the folder the program was started in.
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::filesystem::path{};
        // Started through a link (an installation links the program into its folder), the program's
        // folder is the link's, where the files installed beside the program lie.
        if (const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN)); started && *started) {
            const auto path = std::filesystem::absolute(started, ec).lexically_normal();
            // The start path counts only if it still names the running file; otherwise the
            // executable's own folder is used.
            if (!ec && std::filesystem::equivalent(path, self, ec) && !ec) return path.parent_path();
        }
        return self.parent_path();
    }();
    return folder;
}

std::vector<std::pair<uint32_t, std::u16string>> ParseLanguageTable(std::string_view text) {
    std::vector<std::pair<uint32_t, std::u16string>> texts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // ToInt32 stops at the first non-digit, so "12 =Yes" gives id 12, while "abc=Yes" gives 0
        // and is dropped. A repeated id keeps each of its entries.
        const int32_t id = ToInt32(FromUtf8(line.substr(0, eq)));
        if (id <= 0) continue;
        std::string value(line.substr(eq + 1));
        // Turns backslash and n into one line break, then steps past it; there is no escape for a
        // literal backslash followed by n.
        for (size_t at = 0; (at = value.find("\\n", at)) != std::string::npos;) value.replace(at, 2, "\n"), ++at;
        texts.emplace_back(static_cast<uint32_t>(id), FromUtf8(value));
    }
    return texts;
}

std::vector<std::pair<uint32_t, std::u16string>> ReadLanguageTable(const std::filesystem::path& programFolder,
                                                                    int primaryLanguage) {
    if (primaryLanguage <= 0 || primaryLanguage == kEnglishLanguage || programFolder.empty() ||
        !programFolder.is_absolute())
        return {};
    std::string bytes;
    const auto file = programFolder / ("KV_Language_" + std::to_string(primaryLanguage) + ".txt");
    if (fs::ReadWholeFile(file, kLanguageTableLimit, bytes) != fs::ReadStatus::Ok) return {};
    return ParseLanguageTable(bytes);
}

}  // namespace velmora::text
