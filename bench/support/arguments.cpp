/*
 * Reads the command line in one pass: every argument must be consumed whole as a number or as the
 * --line-errors pair, or parsing stops with the usage line.
 */
#include "bench/support/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora::bench {

std::optional<Arguments> ParseArguments(int argc, char** argv, size_t mostNumbers, const char* usage) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--line-errors") == 0 && i + 1 < argc) {
            const unsigned long count = std::strtoul(argv[++i], &end, 10);
            arguments.lineErrors = static_cast<uint32_t>(count);
            // strtoul accepts "-1" and wraps it to a huge count, hence the test for a leading
            // minus.
            if (*end == '\0' && end != argv[i] && argv[i][0] != '-') continue;
        } else if (const double value = std::strtod(argv[i], &end);
                   *end == '\0' && end != argv[i] && value >= 0 && arguments.numbers.size() < mostNumbers) {
            arguments.numbers.push_back(value);
            continue;
        }
        std::printf("usage: %s\n", usage);
        return std::nullopt;
    }
    return arguments;
}

}  // namespace velmora::bench
