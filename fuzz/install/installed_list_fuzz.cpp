// Fuzzes the removal of an installation by its list of installed files ("Installed.txt", any
// bytes): only the links of the installation folder that the list names go; a file of the folder,
// a folder below it, a link further down and everything outside stay.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "tools/installer/installer.h"

namespace fsys = std::filesystem;
using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view list = velmora::fuzz::Bytes(data, size);
    const fsys::path root = velmora::fuzz::ScratchRoot() / "install";
    const fsys::path folder = root / "Velmora";
    std::error_code ec;
    fsys::remove_all(root, ec);
    fsys::create_directories(folder / "sub", ec);
    fsys::create_directories(root / "outside", ec);
    std::ofstream(root / "outside" / "file") << "kept";
    std::ofstream(folder / "keep") << "kept";
    fsys::create_symlink("../outside/file", folder / "link", ec);
    fsys::create_directory_symlink("../outside", folder / "away", ec);
    fsys::create_symlink("../../outside/file", folder / "sub" / "b", ec);

    const auto names = velmora::installer::ListedNames(list);
    for (const std::string& name : names) {
        const fsys::path path = folder / name;
        Require(path.parent_path() == folder && path.filename() == name, "a listed name reaches beyond the folder");
    }
    velmora::installer::RemoveListedLinks(folder, list);

    const auto listed = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    Require(fsys::is_regular_file(root / "outside" / "file"), "a file outside the folder went");
    Require(fsys::is_regular_file(folder / "keep"), "a file of the folder went");
    Require(fsys::is_directory(fsys::symlink_status(folder / "sub")), "a folder below the folder went");
    Require(fsys::is_symlink(fsys::symlink_status(folder / "sub" / "b")), "a link below the folder went");
    Require(fsys::exists(fsys::symlink_status(folder / "link")) != listed("link"), "a listed link stayed, or another went");
    Require(fsys::exists(fsys::symlink_status(folder / "away")) != listed("away"), "a listed link stayed, or another went");
    return 0;
}
