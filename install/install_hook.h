// The install hook InstallHook: the set-up library that the installer (tools/installer, the
// `velmora-install` driver) loads and calls around installing and removing the software. Four
// entry points, exported by name with C linkage; texts are UTF-16, window handles the 32-bit
// handles of the user-interface layer (0 for none).
//
//   Install_Init    before the files are copied                        -> kInstallInitContinue
//   Install_Exit    after the files are copied into the installation folder: registers the
//                   components, records the configuration folder, puts the device model's
//                   configuration file in place                        -> kInstallExitDone
//   Uninstall_Init  before the files are removed: unregisters the components
//                                                                      -> kUninstallInitContinue
//   Uninstall_Exit  after the files are removed: deletes the software's registry key
//                                                                      -> kUninstallExitDone
//
// The installation folder is a device path ("\Program Files\Quellin Instruments\Velmora"), in
// the device root of the process ($VELMORA_ROOT).
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int32_t kInstallInitContinue = 0;
inline constexpr int32_t kInstallExitDone = 0;
inline constexpr int32_t kUninstallInitContinue = 0;
inline constexpr int32_t kUninstallExitDone = 0;

using InstallInitFunction = int32_t (*)(uint32_t parentWindow, int32_t firstCall, int32_t previouslyInstalled,
                                        const char16_t* installFolder);
using InstallExitFunction = int32_t (*)(uint32_t parentWindow, const char16_t* installFolder, uint16_t failedFolders,
                                        uint16_t failedFiles, uint16_t failedRegistryKeys, uint16_t failedRegistryValues,
                                        uint16_t failedShortcuts);
using UninstallInitFunction = int32_t (*)(uint32_t parentWindow, const char16_t* installFolder);
using UninstallExitFunction = int32_t (*)(uint32_t parentWindow);

__attribute__((visibility("default"))) int32_t Install_Init(uint32_t parentWindow, int32_t firstCall,
                                                            int32_t previouslyInstalled, const char16_t* installFolder);
__attribute__((visibility("default"))) int32_t Install_Exit(uint32_t parentWindow, const char16_t* installFolder,
                                                            uint16_t failedFolders, uint16_t failedFiles,
                                                            uint16_t failedRegistryKeys, uint16_t failedRegistryValues,
                                                            uint16_t failedShortcuts);
__attribute__((visibility("default"))) int32_t Uninstall_Init(uint32_t parentWindow, const char16_t* installFolder);
__attribute__((visibility("default"))) int32_t Uninstall_Exit(uint32_t parentWindow);

}  // extern "C"
