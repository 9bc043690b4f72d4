// Helpers for the tests of the configuration deliverables: whole files in and out, and the error
// ids that reached a fake error manager.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/errors.h"
#include "tests/framework/include/fake_error_manager.h"

namespace velmora::test {

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// The ids of the shared error table whose texts the reports carry (alone, or in brackets behind a
// detail), in order.
inline std::vector<uint32_t> ReportedIds(const FakeErrorManager& errors) {
    std::vector<uint32_t> ids;
    for (const auto& r : errors.Reports()) {
        for (uint32_t id = 1000; id <= 1052; ++id) {
            const std::u16string text(framework::ErrorText(id));
            if (r.message == text || r.message.ends_with(u" (" + text + u")")) ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace velmora::test
