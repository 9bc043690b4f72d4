// Fuzzes the file dialogs' names: a file of any name the host allows is listed under a name that
// holds no backslash, and that name, chosen in its folder, leads back to the file or at least
// never out of the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "platform/fs/fs.h"

namespace fs = velmora::fs;
namespace pages = velmora::pages;
using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(velmora::fuzz::Bytes(data, size));
    // What a host name can be: no '/', no NUL, not "." or "..", at most the longest name.
    std::erase(name, '/');
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == ".." || name.size() > fs::kMaxNameBytes) return 0;

    const auto folder = velmora::fuzz::ScratchRoot() / "Data";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = velmora::fuzz::WriteScratchFile(std::filesystem::path("Data") / name, "x");

    const auto rows = pages::ListFiles(folder, u"*");
    Require(rows.size() == 1, "the file is listed");
    const std::u16string& shown = rows.front().name;
    Require(shown.find(u'\\') == std::u16string::npos, "a listed name holds no backslash");
    const fs::MappedPath chosen = fs::MapDevicePath(u"\\Data\\" + shown);
    if (chosen) {
        Require(chosen.path.parent_path() == folder, "a chosen name stays in its folder");
        if (name.find('\\') == std::string::npos) Require(chosen.path == file, "a chosen name leads back to its file");
    }
    std::filesystem::remove(file, ec);
    return 0;
}
