// The program's small text files, as text: the language tables and the port descriptions. Plain
// functions over the bytes that were read, so that they can be tested and fuzzed without a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::app {

// A language table holds at most this many bytes; a longer file is not read.
inline constexpr size_t kLanguageTableLimit = 1u << 20;

// The texts of a language table: lines "id=text" (UTF-8, "\n" in a text for a line break, a
// carriage return at the end of a line ignored). Lines without '=' or whose id is not a positive
// number are left out.
std::vector<std::pair<uint32_t, std::u16string>> ParseLanguageTable(std::string_view text);

// The descriptions of a port descriptions file, of which `bytes` are the first `limit` + 1 bytes
// read: 8-bit text, one per line, blanks trimmed, empty lines left out, the text ending at a zero
// byte. When `bytes` is longer than `limit` the file was too big: only the lines that end within
// the limit are taken, and *tooBig is set.
std::vector<std::u16string> ParsePortDescriptions(std::string_view bytes, size_t limit, bool* tooBig);

}  // namespace velmora::app
