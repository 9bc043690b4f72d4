// The operator's language and the language tables that translate the program's texts.
//
// A language table is a file "KV_Language_<n>.txt" in the program's own folder (and nowhere else),
// n the primary language number of the operator's locale; each line "id=text" (UTF-8, "\n" for a
// line break). The main program and the user-interface deliverables read the same table: each
// takes the ids of its own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::text {

inline constexpr int kEnglishLanguage = 9;
// A language table holds at most this many bytes; a longer file is not read.
inline constexpr size_t kLanguageTableLimit = 1u << 20;

// The primary language number of a locale name ("de_DE.UTF-8" -> 7, "en_GB" -> 9); 0 when unknown.
int PrimaryLanguageOf(std::string_view locale);
// The user's locale name from the environment (LC_ALL, LC_MESSAGES, LANG).
std::string UserLocale();
// The folder that holds the running program: the folder of the path it was started by (an installed
// program's installation folder, also when the program there is a link), else the program file's.
std::filesystem::path ProgramFolder();

// The texts of a language table: lines "id=text" (UTF-8, "\n" in a text for a line break, a
// carriage return at the end of a line ignored). Lines without '=' or whose id is not a positive
// number are left out.
std::vector<std::pair<uint32_t, std::u16string>> ParseLanguageTable(std::string_view text);

// The texts of the table of a primary language in `programFolder` (which must be absolute), in the
// order of the file. Nothing for English (9), an unknown language, a missing table or one longer
// than kLanguageTableLimit (read through the bounded read: a pipe is not waited on).
std::vector<std::pair<uint32_t, std::u16string>> ReadLanguageTable(const std::filesystem::path& programFolder,
                                                                    int primaryLanguage);

}  // namespace velmora::text
