// Fuzzes the mapping of outside names to files: a device path (from the configuration, the
// registry, a measurement file) never leaves the device root, a host name of any bytes reads as a
// text that leads back to it, and a port name gives a port number in range or none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/fs/fs.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"

namespace fs = velmora::fs;
namespace text = velmora::text;
using velmora::fuzz::Require;

namespace {

// The first byte picks how the rest reads: odd as raw UTF-16 units (lone surrogates included),
// even as UTF-8.
std::u16string Decode(std::string_view bytes) {
    if (bytes.empty()) return {};
    const bool units = bytes.front() & 1;
    bytes.remove_prefix(1);
    if (!units) return text::FromUtf8(bytes);
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return out;
}

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        const auto& r = velmora::fuzz::ScratchRoot();
        // Names a storage card from elsewhere may hold: Latin-1, UTF-8, differing in case only.
        for (const char* name : {"Windows/ErrorLog.txt", "My Documents/caf\xE9.xml", "My Documents/\xC3\x89t\xC3\xA9.xml",
                                 "My Documents/Site/001r.000", "my documents/x"})
            velmora::fuzz::WriteScratchFile(name, "x");
        return r;
    }();
    return root;
}

bool Within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    for (; p != path.end(); ++p)
        if (*p == "..") return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = velmora::fuzz::Bytes(data, size);
    const std::u16string device = Decode(bytes);
    const auto mapped = fs::MapDevicePath(Root(), device);
    if (mapped) Require(Within(mapped.path, Root()), "a device path left the device root");
    else Require(!mapped.error.empty(), "a refusal without a reason");

    // The bytes as a host file name: the text shown for it gives the same bytes back.
    const std::u16string shown = fs::DeviceName(bytes);
    Require((text::IsUtf8(bytes) ? text::ToUtf8(shown) : text::ToLatin1(shown)) == bytes, "a name does not lead back");
    (void)fs::DisplayPath(std::filesystem::path(std::string(bytes)));

    const int port = velmora::serial::PortNumberOf(device);
    Require(port >= 0 && port <= velmora::serial::kHighestPortNumber, "a port number out of range");
    if (port > 0) (void)velmora::serial::DefaultDeviceFileFor(port);

    // Every listed name leads back to its file.
    static bool listed = false;
    if (!listed) {
        listed = true;
        for (const auto& folder : fs::ListFolder(Root()))
            for (const auto& entry : fs::ListFolder(folder.path))
                Require(fs::MapDevicePath(Root(), u"\\" + folder.name + u"\\" + entry.name).path == entry.path,
                        "a listed name does not open its file");
    }
    return 0;
}
