// Creating components: ProgIDs and class identifiers are looked up in the registry, the module
// that serves the class is loaded with dlopen and asked for its class object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/automation.h"
#include "platform/com/unknown.h"
#include "platform/handles/handle_table.h"

enum : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};
enum : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_ALL = 0x17,
};

HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

// The class identifier of a ProgID: versioned ("TAVO_Hub.AppMan.1") or version-independent
// ("TAVO_Hub.AppMan", which follows CurVer when it has no CLSID of its own). CO_E_CLASSSTRING when
// the ProgID is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// "{...}" text to a class identifier; CO_E_CLASSSTRING when malformed. A registered ProgID is also
// accepted, as the automation library does.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// Writes "{...}" with its terminator into lpsz; returns the characters written, 0 when cchMax is short.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// The last system error of the calling thread, as the device keeps it (errno-based here).
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

namespace velmora::com {

// What a module writes into the registry for one class.
struct ClassRegistration {
    CLSID clsid;
    std::u16string_view progId;                    // "Deliverable.Class.1"
    std::u16string_view versionIndependentProgId;  // "Deliverable.Class"
    std::u16string_view description;               // "Class Class"
    std::u16string_view threadingModel;            // "Free" or "Both"
};

// Writes both ProgIDs (with CLSID and CurVer) and the class key (description, ProgID,
// VersionIndependentProgID, InprocServer32 with ThreadingModel, TypeLib) for every class; when
// `typeLibrary` is given, also registers the module as that type library.
HRESULT RegisterClasses(std::span<const ClassRegistration> classes, const std::filesystem::path& modulePath,
                        const GUID* typeLibrary, std::u16string_view typeLibraryName);
// Removes what RegisterClasses wrote.
HRESULT UnregisterClasses(std::span<const ClassRegistration> classes, const GUID* typeLibrary);

// The file of the module that holds `address` (a function or object of that module).
std::filesystem::path ModulePathOf(const void* address);
// Where `address` lies in the module that holds it (its distance from the module's load address, as
// a debugger or addr2line reads it); 0 when no module holds it.
uintptr_t ModuleOffsetOf(const void* address);
// A 32-bit module handle for the module that holds `address`; the same module always gets the
// same handle.
Handle32 ModuleHandleOf(const void* address);

// Classes that a program or test makes available without a module file: CoCreateInstance finds
// them before it looks in the registry. `create` makes the class object (an IClassFactory).
using ClassObjectGetter = HRESULT (*)(REFIID riid, void** ppv);
void RegisterInProcessClass(REFCLSID clsid, ClassObjectGetter getter);
void RevokeInProcessClass(REFCLSID clsid);

// Allocations the process was refused (a std::bad_alloc caught where a failure is reported),
// counted for the whole process without allocating: whoever shows the results tells what went
// missing after one as lost inside the program.
void NoteMemoryRefused() noexcept;
uint64_t MemoryRefusals() noexcept;

}  // namespace velmora::com
