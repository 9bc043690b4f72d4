// The registration tool: runs a module's DllRegisterServer (or, with /u, DllUnregisterServer),
// as the device's own tool does. "/s" keeps it silent; errors still go to standard error.
//   velmora-regsvr [/s] [/u] module.so ...
// Several modules are registered in one run and their registrations written to the registry
// together, once; a module that fails fails alone.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {
using EntryPoint = int32_t (*)();

bool isOption(const char* arg, const char* name) {
    return (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg + 1, name) == 0;
}
}  // namespace

int main(int argc, char** argv) {
    bool silent = false;
    bool unregister = false;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "s")) silent = true;
        else if (isOption(argv[i], "u")) unregister = true;
        else modules.emplace_back(argv[i]);
    }
    if (modules.empty()) {
        std::fprintf(stderr, "usage: velmora-regsvr [/s] [/u] module ...\n");
        return 2;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    int failures = 0;
    std::vector<const std::string*> succeeded;
    velmora::registry::Batch batch;
    for (const auto& module : modules) {
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "velmora-regsvr: cannot load %s: %s\n", module.c_str(), dlerror());
            ++failures;
            continue;
        }
        auto function = reinterpret_cast<EntryPoint>(dlsym(handle, entry));
        if (!function) {
            std::fprintf(stderr, "velmora-regsvr: %s has no %s\n", module.c_str(), entry);
            ++failures;
        } else if (const int32_t hr = function(); hr < 0) {
            std::fprintf(stderr, "velmora-regsvr: %s in %s failed: 0x%08X\n", entry, module.c_str(),
                         static_cast<uint32_t>(hr));
            ++failures;
        } else {
            succeeded.push_back(&module);
        }
        // Modules stay loaded until exit: their static objects may be referenced by the registry cache.
    }
    std::string error;
    if (!batch.Commit(&error)) {
        // none of what the modules wrote was stored
        std::fprintf(stderr, "velmora-regsvr: the registry could not be written: %s\n", error.c_str());
        return 1;
    }
    if (!silent) {
        for (const std::string* module : succeeded) std::printf("%s in %s succeeded.\n", entry, module->c_str());
    }
    return failures ? 1 : 0;
}
