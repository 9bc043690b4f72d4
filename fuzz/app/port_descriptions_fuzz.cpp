// Fuzzes the reading of the port descriptions file: every description is one trimmed, non-empty
// line, and of a file over the limit only what lies within the limit is taken.
#include <cstddef>
#include <cstdint>

#include "app/text_files.h"
#include "fuzz/support/fuzz_support.h"

using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit the program reads with, and a small one that long inputs reach.
    for (size_t limit : {size_t{1000}, size_t{16}}) {
        const auto bytes = velmora::fuzz::Bytes(data, size);
        bool tooBig = false;
        size_t total = 0;
        for (const auto& line : velmora::app::ParsePortDescriptions(bytes.substr(0, limit + 1), limit, &tooBig)) {
            Require(!line.empty() && line.find(u'\n') == std::u16string::npos, "a description that is not one line");
            auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
            Require(!blank(line.front()) && !blank(line.back()), "a description with blanks at its ends");
            total += line.size();
        }
        Require(tooBig == (size > limit), "a file over the limit not told");
        Require(total <= limit, "more taken than the limit");
    }
    return 0;
}
