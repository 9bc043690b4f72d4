/*
 * Turns the raw bytes of a descriptions file into trimmed lines: the cuts at the limit and then at
 * a zero byte come before the conversion to UTF-16, and the splitting works on views into the
 * converted text.
 */
#include "app/text_files.h"

#include "platform/text/text.h"

namespace velmora::app {

std::vector<std::u16string> ParsePortDescriptions(std::string_view bytes, size_t limit, bool* tooBig) {
    if (tooBig) *tooBig = bytes.size() > limit;
    if (bytes.size() > limit) {
        bytes = bytes.substr(0, limit);
        // A line cut by the limit is not a description.
        const auto lastEnd = bytes.rfind('\n');
        // With a limit of 5, "ab\ncdef" is cut to "ab\ncd" and then to "ab\n"; without a line
        // break nothing is left.
        bytes = bytes.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    const std::u16string text = text::FromLatin1(bytes);
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
    std::vector<std::u16string> lines;
    std::u16string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace velmora::app
