/*
 * Finds, loads and registers component classes through the registry. CoCreateInstance asks
 * CoGetClassObject for a class factory; that looks in the in-process table first, then reads the
 * module path from InprocServer32, loads the module through ModuleCache and calls its
 * DllGetClassObject. RegisterClasses writes the keys that this lookup and CLSIDFromProgID read, so
 * the key layout has to change on both sides together. The process-wide tables are each guarded by
 * a mutex, while the initialization count belongs to the thread.
 */
#include "platform/com/runtime.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

using velmora::registry::Hive;
namespace text = velmora::text;

namespace velmora::com {

std::u16string GuidToString(const GUID& g) { return text::FromUtf8(GuidToString8(g)); }

std::string GuidToString8(const GUID& g) {
    // Gives 38 characters with the braces, the length that ParseGuid and CLSIDFromString expect,
    // so the text written to the registry can be parsed back.
    return text::Format8("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                         g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

namespace {

// Depth of CoInitializeEx calls on this thread; it only decides between S_OK and S_FALSE and is
// not checked before creating objects.
thread_local int t_initCount = 0;

struct LoadedModule {
    void* handle = nullptr;
    HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
};

// Modules stay loaded for the life of the process: objects they made may live as long.
class ModuleCache {
public:
    // Loads the module on first use and copies the entry to the caller under the lock, so the
    // caller needs no lock afterwards. Failures are not stored: a module that could not be loaded
    // is tried again on the next request.
    HRESULT Get(const std::string& path, LoadedModule* out) {
        std::lock_guard lock(mutex_);
        auto it = modules_.find(path);
        if (it == modules_.end()) {
            LoadedModule module;
            // RTLD_NOW makes unresolved symbols fail here, as CO_E_DLLNOTFOUND, instead of at some
            // later call. RTLD_LOCAL keeps the module's symbols out of global lookup, which
            // matters because the modules all export the same entry point names.
            module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module.handle) return CO_E_DLLNOTFOUND;
            module.getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
                dlsym(module.handle, "DllGetClassObject"));
            if (!module.getClassObject) return CO_E_ERRORINDLL;
            it = modules_.emplace(path, module).first;
        }
        *out = it->second;
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, LoadedModule> modules_;
};

ModuleCache& moduleCache() {
    static ModuleCache cache;
    return cache;
}

std::mutex& inProcessMutex() {
    static std::mutex m;
    return m;
}
// Ordered by GUID's defaulted comparison. Being a function-local static, the map exists at its
// first use, even when a static initializer elsewhere registers a class. Hold inProcessMutex()
// while using it.
std::map<CLSID, ClassObjectGetter>& inProcessClasses() {
    static std::map<CLSID, ClassObjectGetter> classes;
    return classes;
}

std::u16string classKey(REFCLSID clsid) { return u"CLSID\\" + GuidToString(clsid); }

// byPath finds the handle already given to a path, and table maps that handle to the path. Both
// change together under mutex.
struct ModuleHandles {
    std::mutex mutex;
    std::map<std::string, Handle32> byPath;
    HandleTable<std::filesystem::path> table;
};
ModuleHandles& moduleHandles() {
    static ModuleHandles handles;
    return handles;
}

}  // namespace

std::filesystem::path ModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    // The loader may report a relative name, so it is made absolute; if that fails, the reported
    // name is returned as it is. An address outside any module gives an empty path.
    std::error_code ec;
    auto path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : path;
}

uintptr_t ModuleOffsetOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return 0;
    // With a module loaded at 0x7f0000000000, address 0x7f0000001a40 gives 0x1a40.
    return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
}

Handle32 ModuleHandleOf(const void* address) {
    const auto path = ModulePathOf(address);
    auto& handles = moduleHandles();
    // Held across both lookup and insertion; otherwise two threads asking for a new module could
    // each insert it and get different handles.
    std::lock_guard lock(handles.mutex);
    auto it = handles.byPath.find(path.string());
    if (it != handles.byPath.end()) return it->second;
    const Handle32 id = handles.table.Insert(std::make_shared<std::filesystem::path>(path));
    handles.byPath.emplace(path.string(), id);
    return id;
}

void RegisterInProcessClass(REFCLSID clsid, ClassObjectGetter getter) {
    std::lock_guard lock(inProcessMutex());
    // Registering the same class again replaces its getter.
    inProcessClasses()[clsid] = getter;
}

void RevokeInProcessClass(REFCLSID clsid) {
    std::lock_guard lock(inProcessMutex());
    inProcessClasses().erase(clsid);
}

HRESULT RegisterClasses(std::span<const ClassRegistration> classes, const std::filesystem::path& modulePath,
                        const GUID* typeLibrary, std::u16string_view typeLibraryName) {
    const std::u16string module = text::FromUtf8(modulePath.string());
    const std::u16string libid = typeLibrary ? GuidToString(*typeLibrary) : std::u16string();
    std::string error;
    // The keys for the whole class table are written inside one Edit call, and its single result
    // decides the return value.
    const bool ok = registry::Edit(
        [&](registry::Editor& e) {
            for (const auto& c : classes) {
                const std::u16string clsid = GuidToString(c.clsid);
                e.SetString(Hive::ClassesRoot, c.progId, u"", c.description);
                e.SetString(Hive::ClassesRoot, std::u16string(c.progId) + u"\\CLSID", u"", clsid);
                if (!c.versionIndependentProgId.empty()) {
                    const std::u16string vi(c.versionIndependentProgId);
                    e.SetString(Hive::ClassesRoot, vi, u"", c.description);
                    // Gives the version-independent name a CLSID of its own, so CLSIDFromProgID
                    // normally resolves it at once and needs CurVer only when this key is absent.
                    e.SetString(Hive::ClassesRoot, vi + u"\\CLSID", u"", clsid);
                    e.SetString(Hive::ClassesRoot, vi + u"\\CurVer", u"", c.progId);
                }
                const std::u16string key = classKey(c.clsid);
                e.SetString(Hive::ClassesRoot, key, u"", c.description);
                e.SetString(Hive::ClassesRoot, key + u"\\ProgID", u"", c.progId);
                if (!c.versionIndependentProgId.empty())
                    e.SetString(Hive::ClassesRoot, key + u"\\VersionIndependentProgID", u"", c.versionIndependentProgId);
                // CoGetClassObject reads this value back and passes it to dlopen.
                e.SetString(Hive::ClassesRoot, key + u"\\InprocServer32", u"", module);
                e.SetString(Hive::ClassesRoot, key + u"\\InprocServer32", u"ThreadingModel", c.threadingModel);
                if (typeLibrary) e.SetString(Hive::ClassesRoot, key + u"\\TypeLib", u"", libid);
            }
            if (typeLibrary) {
                const std::u16string lib = u"TypeLib\\" + libid + u"\\1.0";
                e.SetString(Hive::ClassesRoot, lib, u"", typeLibraryName);
                e.SetString(Hive::ClassesRoot, lib + u"\\0\\linux", u"", module);
            }
        },
        &error);
    return ok ? S_OK : SELFREG_E_CLASS;
}

// Needs no module path, since the key names follow from the ProgIDs and identifiers alone. For the
// type library it deletes the identifier's key, one level above the 1.0 key that RegisterClasses
// writes.
HRESULT UnregisterClasses(std::span<const ClassRegistration> classes, const GUID* typeLibrary) {
    const bool ok = registry::Edit([&](registry::Editor& e) {
        for (const auto& c : classes) {
            e.DeleteKey(Hive::ClassesRoot, c.progId);
            if (!c.versionIndependentProgId.empty()) e.DeleteKey(Hive::ClassesRoot, c.versionIndependentProgId);
            e.DeleteKey(Hive::ClassesRoot, classKey(c.clsid));
        }
        if (typeLibrary) e.DeleteKey(Hive::ClassesRoot, u"TypeLib\\" + GuidToString(*typeLibrary));
    });
    return ok ? S_OK : SELFREG_E_CLASS;
}

namespace {
std::atomic<uint64_t> g_memoryRefusals{0};
}  // namespace

// Relaxed order is enough because the counter publishes no other data; the atomic add alone keeps
// concurrent notes from being lost.
void NoteMemoryRefused() noexcept { g_memoryRefusals.fetch_add(1, std::memory_order_relaxed); }

uint64_t MemoryRefusals() noexcept { return g_memoryRefusals.load(std::memory_order_relaxed); }

}  // namespace velmora::com

using namespace velmora::com;

// The first call on a thread gives S_OK and nested ones S_FALSE, which still passes SUCCEEDED.
HRESULT CoInitializeEx(void*, DWORD) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // Stops at zero, so an unmatched call cannot make the next CoInitializeEx report S_FALSE on a
    // fresh thread.
    if (t_initCount > 0) --t_initCount;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    std::u16string progId(text::View(lpszProgID));
    if (progId.empty()) return CO_E_CLASSSTRING;
    // A version-independent ProgID without a class of its own follows CurVer (once).
    for (int hop = 0; hop < 2; ++hop) {
        // A CLSID value that is present but malformed ends the search with an error; CurVer is
        // followed only when there is no CLSID value.
        if (auto clsid = velmora::registry::GetString(Hive::ClassesRoot, progId + u"\\CLSID")) {
            if (auto guid = ParseGuid(std::u16string_view(*clsid))) {
                *lpclsid = *guid;
                return S_OK;
            }
            return CO_E_CLASSSTRING;
        }
        auto current = velmora::registry::GetString(Hive::ClassesRoot, progId + u"\\CurVer");
        if (!current || current->empty()) break;
        progId = *current;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!lpsz || !pclsid) return E_INVALIDARG;
    const auto view = text::View(lpsz);
    if (!view.empty() && view.front() == u'{') {
        // 38 is the braced length. ParseGuid also takes the 36-character form without braces, but
        // here text without an opening brace is treated as a ProgID.
        if (view.size() != 38) return CO_E_CLASSSTRING;
        auto guid = ParseGuid(view);
        if (!guid) return CO_E_CLASSSTRING;
        *pclsid = *guid;
        return S_OK;
    }
    return CLSIDFromProgID(lpsz, pclsid);
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    const std::u16string s = GuidToString(rguid);
    // The text takes 38 characters plus the terminator, so cchMax must be at least 39; with less,
    // nothing is written.
    if (!lpsz || cchMax < static_cast<int>(s.size()) + 1) return 0;
    std::copy(s.begin(), s.end(), lpsz);
    lpsz[s.size()] = u'\0';
    return static_cast<int>(s.size()) + 1;
}

// The context argument is ignored: the class is served in this process or not at all.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD, void*, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    {
        std::lock_guard lock(velmora::com::inProcessMutex());
        auto& classes = velmora::com::inProcessClasses();
        if (auto it = classes.find(rclsid); it != classes.end()) return it->second(riid, ppv);
    }
    auto path = velmora::registry::GetString(Hive::ClassesRoot, u"CLSID\\" + GuidToString(rclsid) + u"\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    LoadedModule module;
    if (const HRESULT hr = velmora::com::moduleCache().Get(text::ToUtf8(*path), &module); FAILED(hr)) return hr;
    return module.getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Checked before the lookup, so a request with an outer object gets this code even for an
    // unregistered class.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // Guards against a class object getter that reports success but leaves the pointer null.
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    // The factory was needed only for this one creation; its reference is returned whether or not
    // CreateInstance succeeded.
    factory->Release();
    return hr;
}

// Later library calls may overwrite errno, so read it right after the call that failed.
DWORD GetLastError() { return static_cast<DWORD>(errno); }

void SetLastError(DWORD dwErrCode) { errno = static_cast<int>(dwErrCode); }
