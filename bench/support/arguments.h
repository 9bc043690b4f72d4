// A benchmark's command line: up to a given count of numbers (0 or more each) in their places, and
// --line-errors N anywhere (line errors to plant: the benchmark shows that it then gives no figure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::bench {

struct Arguments {
    std::vector<double> numbers;
    uint32_t lineErrors = 0;
    // The number in `place`, or `otherwise` when the command line gave none there.
    double Number(size_t place, double otherwise) const { return place < numbers.size() ? numbers[place] : otherwise; }
};

// Nothing, after printing `usage`, for a command line that holds anything else.
std::optional<Arguments> ParseArguments(int argc, char** argv, size_t mostNumbers, const char* usage);

}  // namespace velmora::bench
