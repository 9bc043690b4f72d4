// The installer: puts the program of a build tree into an installation folder of the device root
// and takes it out again, calling the install hook around it as the device's installer does.
//
// Installing: Install_Init; the program, the registration tool, the summary export's style sheet and
// every component module of the build are linked into the installation folder (a later build is
// then what runs, with no copy; the program started there takes the folder as its own), the shipped
// configuration files are copied there unless a file of that name is there already (the
// operator's is never replaced); a configuration folder recorded in the registry that holds neither
// the setup file nor the user configuration is given up; Install_Exit (which registers the
// components and records the configuration folder where none is recorded); the shipped files also go into the
// configuration folder the registry names, when that is another one and lacks them; last the list of what was
// installed, with the size and time of each file, is written into the folder ("Installed.txt").
//
// Removing: Uninstall_Init (which unregisters the components); the links and the list go (the
// configuration files stay: they are the operator's); Uninstall_Exit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::installer {

// The installation folder when none is given.
inline constexpr std::u16string_view kDefaultFolder = u"\\Program Files\\Quellin Instruments\\Velmora";
// The list of installed files in the installation folder.
inline constexpr char kInstalledList[] = "Installed.txt";

struct Options {
    std::filesystem::path build;        // the build tree: bin/, modules/, config/
    std::filesystem::path hook;         // InstallHook.so
    std::u16string folder{kDefaultFolder};  // a device path
};

// The files of a build tree that an installation links, as the list records them: one line per
// file, "name<TAB>path<TAB>size<TAB>modification time", by name.
std::string InstalledList(const std::filesystem::path& build);

// Whether the installation in the folder is the build's: its list matches the build's files, the
// application manager is registered from the folder, and the configuration folder the registry
// names (if any) holds the setup file or the user configuration. A later start then needs no
// installation.
bool IsInstalled(const Options& options);

// The names of the folder that a list of installed files (its first field on each line) names:
// a line whose name is empty, "." or "..", or holds a "/" or a zero byte names none.
std::vector<std::string> ListedNames(std::string_view list);
// Removes the links of the folder that the list names; nothing else, in the folder or outside it.
void RemoveListedLinks(const std::filesystem::path& folder, std::string_view list);

// Installs; false (with the reason in *error) when the hook cannot be loaded or the folder not made.
bool Install(const Options& options, std::string* error);
// Removes; false (with the reason in *error) when the hook cannot be loaded.
bool Uninstall(const Options& options, std::string* error);

// The host folder of the installation folder (empty when the device path is refused).
std::filesystem::path HostFolder(const Options& options);

}  // namespace velmora::installer
