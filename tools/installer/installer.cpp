#include "tools/installer/installer.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "install/install_hook.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace velmora::installer {

namespace {

namespace fsys = std::filesystem;

// The registry value that names the configuration folder.
constexpr std::u16string_view kSettingsKey = u"SOFTWARE\\QLN\\TAVO\\Settings";
constexpr std::u16string_view kSchemaValue = u"Schema";

// The application manager's class, by which a later start sees that the components are registered.
constexpr std::u16string_view kAppManagerProgId = u"TAVO_Hub.AppMan";

// The build's files that are linked into the installation folder, by name.
std::vector<std::pair<std::string, fsys::path>> ProgramFiles(const fsys::path& build) {
    std::vector<std::pair<std::string, fsys::path>> files;
    // The program, its registration tool and the style sheet the summary export copies from the
    // program's folder.
    for (const char* name : {"Velmora", "velmora-regsvr", "VrtDischargeSummary.XSL"})
        files.emplace_back(name, build / "bin" / name);
    std::error_code error;
    for (fsys::directory_iterator it(build / "modules", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".so") files.emplace_back(it->path().filename().string(), it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fsys::path> ShippedConfigurationFiles(const fsys::path& build) {
    std::vector<fsys::path> files;
    std::error_code error;
    for (fsys::directory_iterator it(build / "config", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".xml") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// Copies the shipped configuration files into `folder` where it has none of that name.
void CopyMissing(const std::vector<fsys::path>& files, const fsys::path& folder) {
    std::error_code error;
    fsys::create_directories(folder, error);
    for (const auto& file : files) {
        const auto target = folder / file.filename();
        if (!fsys::exists(fsys::symlink_status(target, error))) fsys::copy_file(file, target, error);
    }
}

// Points `link` at `target`, replacing what is there in one step (a running program keeps the file
// it opened).
bool LinkTo(const fsys::path& link, const fsys::path& target) {
    std::error_code error;
    const auto temporary = link.parent_path() / ("." + link.filename().string() + ".new");
    fsys::remove(temporary, error);
    fsys::create_symlink(target, temporary, error);
    if (error) return false;
    fsys::rename(temporary, link, error);
    return !error;
}

// The hook stays loaded until the process ends: the user interface it may have brought up for its
// messages is taken down at exit, not under its feet.
struct Hook {
    void* handle = nullptr;
    InstallInitFunction installInit = nullptr;
    InstallExitFunction installExit = nullptr;
    UninstallInitFunction uninstallInit = nullptr;
    UninstallExitFunction uninstallExit = nullptr;
};

bool LoadHook(const fsys::path& path, Hook& hook, std::string* error) {
    hook.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!hook.handle) {
        if (error) *error = std::string("cannot load the install hook: ") + dlerror();
        return false;
    }
    hook.installInit = reinterpret_cast<InstallInitFunction>(dlsym(hook.handle, "Install_Init"));
    hook.installExit = reinterpret_cast<InstallExitFunction>(dlsym(hook.handle, "Install_Exit"));
    hook.uninstallInit = reinterpret_cast<UninstallInitFunction>(dlsym(hook.handle, "Uninstall_Init"));
    hook.uninstallExit = reinterpret_cast<UninstallExitFunction>(dlsym(hook.handle, "Uninstall_Exit"));
    if (!hook.installInit || !hook.installExit || !hook.uninstallInit || !hook.uninstallExit) {
        if (error) *error = "the install hook " + path.string() + " lacks an entry point";
        return false;
    }
    return true;
}

// The host folder the registry names as the configuration folder, if any.
std::optional<fsys::path> ConfigurationFolder() {
    const auto folder = registry::GetString(registry::Hive::LocalMachine, kSettingsKey, kSchemaValue);
    if (!folder) return std::nullopt;
    const auto mapped = fs::MapDevicePath(*folder);
    if (!mapped) return std::nullopt;
    return mapped.path;
}

// Whether the registry names a configuration folder that holds neither the setup file nor the user
// configuration: nothing starts from it. An earlier version let a program start while the first
// installation still ran, and the program recorded its default folder ("\Windows\") before the
// installation recorded its own, for good. A folder that holds either file is the operator's and
// stays; a setting that names no folder of the device root is left as it is too.
bool NamesFolderWithoutConfiguration() {
    const auto folder = ConfigurationFolder();
    if (!folder) return false;
    std::error_code error;
    for (const char* file : {"TAVO_CE_Setup.xml", "CE_Configuration.xml"})  // not configuration names
        if (fsys::exists(*folder / file, error)) return false;
    return true;
}

bool SameFolder(const fsys::path& a, const fsys::path& b) {
    std::error_code error;
    return fsys::equivalent(a, b, error);
}

}  // namespace

fsys::path HostFolder(const Options& options) {
    const auto mapped = fs::MapDevicePath(options.folder);
    return mapped ? mapped.path : fsys::path();
}

std::string InstalledList(const fsys::path& build) {
    std::ostringstream list;
    for (const auto& [name, path] : ProgramFiles(build)) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) continue;
        const auto absolute = fsys::absolute(path);
        list << name << '\t' << absolute.string() << '\t' << info.st_size << '\t' << info.st_mtim.tv_sec << '.'
             << info.st_mtim.tv_nsec << '\n';
    }
    return list.str();
}

bool IsInstalled(const Options& options) {
    const auto folder = HostFolder(options);
    if (folder.empty()) return false;
    const auto recorded = fs::ReadFile(folder / kInstalledList);
    if (!recorded || *recorded != InstalledList(options.build)) return false;
    // The registrations may have gone since (a removed registry, another installation).
    CLSID clsid{};
    const std::u16string progId(kAppManagerProgId);
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) return false;
    const auto module = registry::GetString(registry::Hive::ClassesRoot,
                                            u"CLSID\\" + com::GuidToString(clsid) + u"\\InprocServer32");
    if (!module || !SameFolder(fsys::path(text::ToUtf8(*module)).parent_path(), folder)) return false;
    // A configuration folder that holds no configuration is mended by installing again.
    return !NamesFolderWithoutConfiguration();
}

bool Install(const Options& options, std::string* error) {
    Hook hook;
    if (!LoadHook(options.hook, hook, error)) return false;
    const auto folder = HostFolder(options);
    std::error_code made;
    if (folder.empty() || (fsys::create_directories(folder, made), made)) {
        if (error) *error = "cannot make the installation folder " + text::ToUtf8(options.folder);
        return false;
    }
    const bool previously = fsys::exists(folder / kInstalledList, made);
    if (hook.installInit(0, 1, previously ? 1 : 0, options.folder.c_str()) != kInstallInitContinue) {
        if (error) *error = "the install hook ended the installation";
        return false;
    }
    const std::string list = InstalledList(options.build);
    for (const auto& [name, path] : ProgramFiles(options.build)) {
        if (!LinkTo(folder / name, fsys::absolute(path))) {
            if (error) *error = "cannot link " + name + " into " + folder.string();
            return false;
        }
    }
    const auto shipped = ShippedConfigurationFiles(options.build);
    CopyMissing(shipped, folder);

    // A setting that names a folder without the configuration is given up: the hook records the
    // installation folder in its place.
    if (NamesFolderWithoutConfiguration())
        registry::DeleteValue(registry::Hive::LocalMachine, kSettingsKey, kSchemaValue);
    hook.installExit(0, options.folder.c_str(), 0, 0, 0, 0, 0);

    // A configuration folder recorded before (the hook keeps it) gets the shipped files it lacks.
    if (const auto configuration = ConfigurationFolder(); configuration && !SameFolder(*configuration, folder))
        CopyMissing(shipped, *configuration);
    std::string written;
    if (!fs::WriteFileAtomic(folder / kInstalledList, list, &written)) {
        if (error) *error = "cannot write " + (folder / kInstalledList).string() + ": " + written;
        return false;
    }
    return true;
}

std::vector<std::string> ListedNames(std::string_view list) {
    std::vector<std::string> names;
    std::istringstream lines{std::string(list)};
    for (std::string line; std::getline(lines, line);) {
        // A name of the folder only: the list never takes the removal anywhere else.
        const std::string name = line.substr(0, line.find('\t'));
        if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            continue;
        names.push_back(name);
    }
    return names;
}

void RemoveListedLinks(const fsys::path& folder, std::string_view list) {
    std::error_code removed;
    for (const std::string& name : ListedNames(list))
        if (fsys::is_symlink(fsys::symlink_status(folder / name, removed))) fsys::remove(folder / name, removed);
}

bool Uninstall(const Options& options, std::string* error) {
    Hook hook;
    if (!LoadHook(options.hook, hook, error)) return false;
    hook.uninstallInit(0, options.folder.c_str());
    if (const auto folder = HostFolder(options); !folder.empty()) {
        if (const auto list = fs::ReadFile(folder / kInstalledList)) RemoveListedLinks(folder, *list);
        std::error_code removed;
        fsys::remove(folder / kInstalledList, removed);
    }
    hook.uninstallExit(0);
    return true;
}

}  // namespace velmora::installer
