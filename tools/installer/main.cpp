// velmora-install: installs the program of a build tree into the device root ($VELMORA_ROOT), or
// removes it, through the install hook.
//
//   velmora-install install   [--from BUILD] [--folder FOLDER] [--if-changed] [--hook FILE]
//   velmora-install uninstall [--folder FOLDER] [--hook FILE]
//
// BUILD is the build tree (default: the one this program belongs to), FOLDER the installation
// folder as a device path (default "\Program Files\Quellin Instruments\Velmora"), FILE the install
// hook (default: the build tree's lib/InstallHook.so). With --if-changed nothing is done when the
// installation is already the build's (a quick check: this program loads no user interface; the
// hook shows its messages in message boxes when there is a display, else on standard error).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text/text.h"
#include "tools/installer/installer.h"

namespace {

namespace fsys = std::filesystem;
namespace ins = velmora::installer;

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora-install install   [--from BUILD] [--folder FOLDER] [--if-changed] [--hook FILE]\n"
                 "       velmora-install uninstall [--folder FOLDER] [--hook FILE]\n");
    return 2;
}

fsys::path OwnBuildTree() {
    std::error_code error;
    const auto self = fsys::read_symlink("/proc/self/exe", error);
    return error ? fsys::path() : self.parent_path().parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string action = argv[1];
    if (action != "install" && action != "uninstall") return Usage();
    ins::Options options;
    options.build = OwnBuildTree();
    bool ifChanged = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--from" && hasValue) options.build = argv[++i];
        else if (arg == "--folder" && hasValue) options.folder = velmora::text::FromUtf8(argv[++i]);
        else if (arg == "--hook" && hasValue) options.hook = argv[++i];
        else if (arg == "--if-changed" && action == "install") ifChanged = true;
        else return Usage();
    }
    if (options.hook.empty()) options.hook = OwnBuildTree() / "lib" / "InstallHook.so";

    if (ifChanged && ins::IsInstalled(options)) return 0;

    std::string error;
    const bool done = action == "install" ? ins::Install(options, &error) : ins::Uninstall(options, &error);
    if (!done) {
        std::fprintf(stderr, "velmora-install: %s\n", error.c_str());
        return 1;
    }
    std::printf("Velmora %s %s.\n", action == "install" ? "installed in" : "removed from",
                ins::HostFolder(options).string().c_str());
    return 0;
}
