// What the fuzz targets share: a device root of their own, and a check that stops the run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fuzz {

// Stops the run when a property that must hold does not: libFuzzer keeps the input.
inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// A fresh device root for the process (in memory where the machine has a RAM disk, so that the
// files written for every input cost little), set as VELMORA_ROOT and removed when the process ends.
inline const std::filesystem::path& ScratchRoot() {
    static const std::filesystem::path root = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "velmora-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        ::setenv("VELMORA_ROOT", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::getenv("VELMORA_ROOT"), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

// Writes bytes to a file below the scratch root (its folders made as needed).
inline std::filesystem::path WriteScratchFile(const std::filesystem::path& relative, std::string_view bytes) {
    const auto file = ScratchRoot() / relative;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace velmora::fuzz
