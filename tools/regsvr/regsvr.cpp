// The registration tool: runs a module's DllRegisterServer (or, with /u, DllUnregisterServer),
// as the device's own tool does. "/s" keeps it silent; errors still go to standard error.
//   velmora-regsvr [/s] [/u] module.so ...
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
        } else if (!silent) {
            std::printf("%s in %s succeeded.\n", entry, module.c_str());
        }
        // Modules stay loaded until exit: their static objects may be referenced by the registry cache.
    }
    return failures ? 1 : 0;
}
