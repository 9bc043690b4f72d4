// Fuzzes the reading of the kernel's mount table: any text gives entries with absolute mount
// points, and the queries over them answer without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/fuzz_support.h"
#include "platform/fs/mounts.h"

namespace fs = velmora::fs;
using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = fs::ParseMountInfo(text);
    for (const auto& entry : table) Require(entry.mountPoint.is_absolute(), "a mount point is absolute");
    fs::MountHolding("/no/such/folder/at/all", table);
    return 0;
}
