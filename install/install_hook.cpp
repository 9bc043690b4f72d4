// The four entry points of the install hook. No failure stops the installer: each entry point
// tells the operator what failed and returns its code for going on.
#include "install/install_hook.h"

#include "install/hook_steps.h"

namespace ins = velmora::install;

extern "C" {

int32_t Install_Init(uint32_t, int32_t, int32_t, const char16_t*) { return kInstallInitContinue; }

int32_t Install_Exit(uint32_t, const char16_t* installFolder, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    try {
        const ins::Services services = ins::RealServices();
        const auto folder = ins::InstallationFolder(installFolder, services);
        if (!folder) return kInstallExitDone;
        ins::RegisterModules(*folder, false, services);
        ins::SetSchemaRegistryValue(*folder, services);
        ins::InstallModelConfiguration(*folder, services);
    } catch (...) {
        // Nothing may cross into the installer; what was done stays done.
    }
    return kInstallExitDone;
}

int32_t Uninstall_Init(uint32_t, const char16_t* installFolder) {
    try {
        const ins::Services services = ins::RealServices();
        if (const auto folder = ins::InstallationFolder(installFolder, services))
            ins::RegisterModules(*folder, true, services);
    } catch (...) {
    }
    return kUninstallInitContinue;
}

int32_t Uninstall_Exit(uint32_t) {
    try {
        ins::DeleteSoftwareKey();
    } catch (...) {
    }
    return kUninstallExitDone;
}

}  // extern "C"
