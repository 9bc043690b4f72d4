// The program's small text files, as text: the language tables and the port descriptions. Plain
// functions over the bytes that were read, so that they can be tested and fuzzed without a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/language.h"

namespace velmora::app {

// The language tables are read by the platform's text layer (platform/text/language.h), which the
// user-interface deliverables share.
using text::kLanguageTableLimit;
using text::ParseLanguageTable;

// The descriptions of a port descriptions file, of which `bytes` are the first `limit` + 1 bytes
// read: 8-bit text, one per line, blanks trimmed, empty lines left out, the text ending at a zero
// byte. When `bytes` is longer than `limit` the file was too big: only the lines that end within
// the limit are taken, and *tooBig is set.
std::vector<std::u16string> ParsePortDescriptions(std::string_view bytes, size_t limit, bool* tooBig);

}  // namespace velmora::app
