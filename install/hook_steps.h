// The steps of the install hook, with what they need of the machine passed in, so that each can be
// driven on its own. The entry points (install_hook.cpp) run them with the real services.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::install {

// The modules registered at installation and unregistered at removal, in this order. The main
// program, the message store and the hook itself are not registered.
inline constexpr std::array<std::u16string_view, 26> kComponentModules = {
    u"CorePlugin",    u"CoreTranslator", u"CoreOrder",     u"CoreSensor",   u"CoreLink",     u"Dodar",
    u"ReplayPort",    u"TAVO_Hub",       u"TAVO_Orders",   u"TAVO_Units",   u"TAVO_Hardware", u"TAVO_Triage",
    u"TAVO_FaultLog", u"TAVO_Faults",    u"TAVO_Startup",  u"TAVO_Sensors", u"TAVO_Links",   u"TAVO_Scheduler",
    u"TAVO_Fields",   u"TAVO_Screens",   u"ComLink",       u"FlowCalc",     u"FlowEstimator", u"TransectPages",
    u"RecordFiles",   u"StationPages"};
// The language resource libraries (primary languages 4 and 25), registered after them when present.
inline constexpr std::array<std::u16string_view, 2> kLanguageModules = {u"KV_Language_4", u"KV_Language_25"};
inline constexpr std::u16string_view kModuleSuffix = u".so";

// The registration tool, expected in the installation folder.
inline constexpr std::u16string_view kRegistrationTool = u"velmora-regsvr";

// Where the shell keeps programs, and the folder of this software below it.
inline constexpr std::u16string_view kProgramFilesFolder = u"\\Program Files";
inline constexpr std::u16string_view kProductSubfolder = u"\\Quellin Instruments\\Velmora\\";

// The configuration folder's registry value.
inline constexpr std::u16string_view kSoftwareKey = u"SOFTWARE";
inline constexpr std::u16string_view kCompanyKey = u"QLN";
inline constexpr std::u16string_view kSettingsKey = u"SOFTWARE\\QLN\\TAVO\\Settings";
inline constexpr std::u16string_view kSchemaValue = u"Schema";

// The user configuration files of the device model whose OEM information reads kModelOemInfo.
inline constexpr std::u16string_view kModelOemInfo = u"RUZAVE";
inline constexpr std::u16string_view kUserConfigurationFile = u"CE_Configuration.xml";
inline constexpr std::u16string_view kBackupFile = u"CE_Configuration_bu.xml";
inline constexpr std::u16string_view kModelFile = u"CE_Configuration_Ruzave.xml";

// The device's OEM information: the DMI product name of the machine, unless the registry's text
// value "OEMInfo" under HKEY_LOCAL_MACHINE "Platform" gives another (a test's device model).
inline constexpr std::u16string_view kOemInfoKey = u"Platform";
inline constexpr std::u16string_view kOemInfoValue = u"OEMInfo";
inline constexpr char kDmiProductName[] = "/sys/class/dmi/id/product_name";

// Message box types (as the user-interface layer numbers them).
inline constexpr uint32_t kExclamationBox = 0x30;  // OK, exclamation icon
inline constexpr uint32_t kStopBox = 0x10;         // OK, stop icon

// What the steps need of the machine.
struct Services {
    // A message box without owner window (text, caption, type); without a display the text goes to
    // standard error.
    std::function<void(std::u16string_view text, std::u16string_view caption, uint32_t type)> show;
    // The OEM information, or nothing when it cannot be read.
    std::function<std::optional<std::u16string>()> oemInfo;
    // Copies a file to a name that must not exist yet; 0, or the system's error number.
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> copyNew;
    // Deletes a file; 0, or the system's error number (a missing file is an error).
    std::function<int(const std::filesystem::path& file)> deleteFile;
};
// The machine's own. A user interface brought up for a message goes with the last copy.
Services RealServices();

// The OEM information as the machine gives it: the override in the registry, else the first line of
// `dmiFile` without its line end; nothing when neither can be read.
std::optional<std::u16string> ReadOemInfo(const std::filesystem::path& dmiFile = kDmiProductName);

// The Program Files folder ("\Program Files"); nothing, after telling the operator, when the
// device root that holds it is not there.
std::optional<std::u16string> GetProgramFilesFolderPath(const Services& services);

// The folder Install_Exit and Uninstall_Init work in: the installer's (this software's folder under
// Program Files when the installer gives none). Nothing when the Program Files folder cannot be
// found: the entry point then does nothing more.
std::optional<std::u16string> InstallationFolder(const char16_t* givenFolder, const Services& services);

// How a run of the registration tool ended.
struct ToolRun {
    bool started = false;
    int startError = 0;  // the system's error number when it could not be started
    bool killed = false; // ended by a signal
    int exitCode = 0;    // its exit code, or 128 + the signal
};
// Runs the registration tool of `folder` with the arguments and waits for it without a time limit.
ToolRun RunTool(std::u16string_view folder, const std::vector<std::string>& arguments);

// Runs the registration tool of `folder` with the arguments, waits for it without a time limit
// and returns its exit code; 0, after telling the operator, when it cannot be started.
int RunRegSvrCE(std::u16string_view folder, const std::vector<std::string>& arguments, const Services& services);

// Runs the tool once with "/s" (and "/u" to unregister) and every module of the list in order, then
// the language libraries that are present: the registrations are written to the registry together.
// Exit codes are not looked at: a module that is missing or fails fails its own registration (the
// tool says so) and the others stand. When the tool cannot be started, or dies of a signal (a module
// that crashes it), it is run again once per module, so that only that module's registration fails.
void RegisterModules(std::u16string_view folder, bool unregister, const Services& services);

// Records the configuration folder, `folder` followed by "\", in the registry value "Schema" when
// it has none; an existing value is left as it is. False when the key or the value could not be
// written (the operator is told).
bool SetSchemaRegistryValue(std::u16string_view folder, const Services& services);

// On the device model whose OEM information is exactly kModelOemInfo: the model's configuration
// file replaces the user configuration, through a backup that restores it when the replacement
// fails; the backup and the model file are deleted afterwards, except that a backup that is the
// last copy of the user configuration is kept and the operator told where it is. On any other
// device the model file is deleted.
void InstallModelConfiguration(std::u16string_view folder, const Services& services);

// Deletes "SOFTWARE\QLN" with everything below it.
void DeleteSoftwareKey();

}  // namespace velmora::install
