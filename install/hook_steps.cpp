#include "install/hook_steps.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

extern char** environ;

namespace velmora::install {

namespace {

using registry::Hive;

constexpr std::u16string_view kHookCaption = u"InstallHook.dll";
constexpr std::u16string_view kErrorCaption = u"Error";

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    path += u'\\';
    path += name;
    return path;
}

// The host path of a device path; empty when it cannot be mapped.
std::filesystem::path Host(std::u16string_view devicePath) {
    const auto mapped = fs::MapDevicePath(devicePath);
    return mapped ? mapped.path : std::filesystem::path();
}

int ErrorNumberOf(const std::error_code& error) { return error ? error.value() : 0; }

// A display a person sees: not the offscreen or minimal platforms of tests and tools.
bool HasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::string_view(platform) == "offscreen" || std::string_view(platform) == "minimal")) return false;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// A message box where the process has a user interface or a display (the installer has none of
// its own: one is made for the first message, in `madeHere`); standard error otherwise.
void Show(std::unique_ptr<ui::Application>& madeHere, std::u16string_view text, std::u16string_view caption,
          uint32_t type) {
    if (!ui::Application::Instance() && !madeHere && HasDisplay()) madeHere = std::make_unique<ui::Application>();
    if (ui::MessageBox(0, text, caption, type) == 0)
        std::fprintf(stderr, "%s: %s\n", text::ToUtf8(caption).c_str(), text::ToUtf8(text).c_str());
}

int CopyNew(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    return ErrorNumberOf(error);
}

int DeleteFile(const std::filesystem::path& file) { return unlink(file.c_str()) == 0 ? 0 : errno; }

std::u16string_view TrimLineEnd(std::u16string_view text) {
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.remove_suffix(1);
    return text;
}

}  // namespace

Services RealServices() {
    // A user interface made for the messages lives as long as the services (one entry point).
    auto madeHere = std::make_shared<std::unique_ptr<ui::Application>>();
    auto show = [madeHere](std::u16string_view text, std::u16string_view caption, uint32_t type) {
        Show(*madeHere, text, caption, type);
    };
    return {show, [] { return ReadOemInfo(); }, &CopyNew, &DeleteFile};
}

std::optional<std::u16string> ReadOemInfo(const std::filesystem::path& dmiFile) {
    if (auto given = registry::GetString(Hive::LocalMachine, kOemInfoKey, kOemInfoValue)) return given;
    std::ifstream in(dmiFile);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return std::u16string(TrimLineEnd(text::FromUtf8(line)));
}

std::optional<std::u16string> GetProgramFilesFolderPath(const Services& services) {
    std::error_code error;
    const auto root = fs::DeviceRoot();
    if (std::filesystem::is_directory(root, error) && Host(kProgramFilesFolder) != std::filesystem::path())
        return std::u16string(kProgramFilesFolder);
    const int code = error ? error.value() : ENOTDIR;
    services.show(text::Format(u"SHGetSpecialFolderPath Failed. Error: %x", code), kHookCaption, kExclamationBox);
    services.show(u"GetProgramFilesFolderPath Failed", kHookCaption, kExclamationBox);
    return std::nullopt;
}

std::optional<std::u16string> InstallationFolder(const char16_t* givenFolder, const Services& services) {
    const auto programFiles = GetProgramFilesFolderPath(services);
    if (!programFiles) return std::nullopt;
    std::u16string folder = *programFiles + std::u16string(kProductSubfolder);
    folder.pop_back();
    // The installer's folder is the one used, wherever the operator chose to install.
    if (givenFolder && *givenFolder && folder != givenFolder) folder = givenFolder;
    return folder;
}

ToolRun RunTool(std::u16string_view folder, const std::vector<std::string>& arguments) {
    const std::string tool = Host(Join(folder, kRegistrationTool)).string();
    std::vector<std::string> words = {tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    run.startError = tool.empty() ? ENOENT : posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ);
    if (run.startError != 0) return run;
    run.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.killed = true;
        run.exitCode = 128 + WTERMSIG(status);
    }
    return run;
}

int RunRegSvrCE(std::u16string_view folder, const std::vector<std::string>& arguments, const Services& services) {
    const ToolRun run = RunTool(folder, arguments);
    if (!run.started) {
        services.show(text::Format(u"RegSvrCE Failed. Error: %x", run.startError), kHookCaption, kExclamationBox);
        return 0;
    }
    return run.exitCode;
}

void RegisterModules(std::u16string_view folder, bool unregister, const Services& services) {
    std::vector<std::string> options = {"/s"};
    if (unregister) options.emplace_back("/u");
    std::vector<std::string> modules;
    auto path = [&](std::u16string_view module) {
        return Host(Join(folder, std::u16string(module) + std::u16string(kModuleSuffix))).string();
    };
    for (auto module : kComponentModules) modules.push_back(path(module));
    for (auto module : kLanguageModules) {
        std::error_code error;
        if (std::filesystem::exists(path(module), error)) modules.push_back(path(module));
    }
    // All in one run, written to the registry once.
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), modules.begin(), modules.end());
    const ToolRun together = RunTool(folder, arguments);
    if (together.started && !together.killed) return;
    // The tool could not be started, or a module brought it down before it wrote anything: one run
    // per module, so that each module fails (and the operator hears of it) on its own.
    for (const auto& module : modules) {
        arguments = options;
        arguments.push_back(module);
        RunRegSvrCE(folder, arguments, services);
    }
}

bool SetSchemaRegistryValue(std::u16string_view folder, const Services& services) {
    const bool keyExists = registry::KeyExists(Hive::LocalMachine, kSettingsKey);
    errno = 0;
    // Looked at and written in one step: a value a starting program writes meanwhile is kept.
    if (registry::StringOrSet(Hive::LocalMachine, kSettingsKey, kSchemaValue, std::u16string(folder) + u"\\"))
        return true;
    const int code = errno ? errno : EIO;
    // Without the key, the value could not be made because the key could not be.
    services.show(text::Format(keyExists ? u"RegSetValueEx Failed. Error: %x" : u"RegCreateKeyEx Failed. Error: %x", code),
                  kHookCaption, kExclamationBox);
    return false;
}

void InstallModelConfiguration(std::u16string_view folder, const Services& services) {
    const auto configuration = Host(Join(folder, kUserConfigurationFile));
    const auto backup = Host(Join(folder, kBackupFile));
    const auto model = Host(Join(folder, kModelFile));
    const auto oem = services.oemInfo();
    if (!oem || *oem != kModelOemInfo) {
        services.deleteFile(model);
        return;
    }
    auto fail = [&](std::u16string_view format, int error) {
        services.show(fs::WithErrorText(text::Format(format, error), error), kErrorCaption, kStopBox);
    };
    if (const int error = services.copyNew(configuration, backup)) {
        fail(u"Failed to install XML for Ruzave PDA at Step 1 with error = %d", error);
        return;
    }
    bool backupIsTheLastCopy = false;
    if (const int error = services.deleteFile(configuration)) {
        fail(u"Failed to install XML for Ruzave PDA at Step 2 with error = %d", error);
    } else if (const int error = services.copyNew(model, configuration)) {
        fail(u"Failed to install XML for Ruzave PDA at Step 3 with error = %d", error);
        if (const int restore = services.copyNew(backup, configuration)) {
            fail(u"Failed to restore XML from backup with error = %d", restore);
            backupIsTheLastCopy = true;
        }
    }
    if (backupIsTheLastCopy) {
        // There is no user configuration file now: the backup holds the operator's configuration.
        services.show(text::Format(u"The user configuration is kept in the backup file \"%s\". Copy it to \"%s\" "
                                   u"to use it again.",
                                   text::FromUtf8(backup.string()), text::FromUtf8(configuration.string())),
                      kErrorCaption, kStopBox);
    } else {
        services.deleteFile(backup);
    }
    services.deleteFile(model);
}

void DeleteSoftwareKey() {
    registry::DeleteKey(Hive::LocalMachine, std::u16string(kSoftwareKey) + u"\\" + std::u16string(kCompanyKey));
}

}  // namespace velmora::install
