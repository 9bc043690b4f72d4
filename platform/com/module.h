// The server side of a component module: reference-counted objects answering QueryInterface for
// their interfaces, class factories (also single-instance ones), and the four entry points every
// module exports (VELMORA_COM_MODULE).
//
// This header is compiled into each module; modules are built with hidden visibility, so the
// counters and module handle below are each module's own.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/runtime.h"
#include "platform/com/unknown.h"

namespace velmora::com {

// Live objects and server locks of this module, for DllCanUnloadNow.
struct ModuleCounters {
    static inline std::atomic<int32_t> objects{0};
    static inline std::atomic<int32_t> locks{0};
};

// This module's 32-bit handle and file.
inline Handle32 ThisModuleHandle() {
    static const Handle32 handle = ModuleHandleOf(reinterpret_cast<const void*>(&ThisModuleHandle));
    return handle;
}
inline std::filesystem::path ThisModulePath() {
    return ModulePathOf(reinterpret_cast<const void*>(&ThisModuleHandle));
}

// A reference-counted object implementing the listed interfaces (and ISupportErrorInfo, which
// answers S_OK for exactly those interfaces). Derive from it and implement the interfaces. A first
// base that answers further interfaces of its own has `void* QueryFirstOther(REFIID)` (the
// pointer, or null), which QueryInterface asks before QueryOther.
template <typename First, typename... Rest>
class Object : public First, public Rest..., public ISupportErrorInfo {
public:
    Object() { ++ModuleCounters::objects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { --ModuleCounters::objects; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        void* p = nullptr;
        if (riid == IID_IUnknown) {
            p = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (riid == IID_ISupportErrorInfo) {
            p = static_cast<ISupportErrorInfo*>(this);
        } else if (riid == First::kIID) {
            p = static_cast<First*>(this);
        } else {
            // The first of the other interfaces that answers to riid.
            static_cast<void>(((riid == Rest::kIID && (p = static_cast<Rest*>(this))) || ...));
        }
        if constexpr (requires(First& first) { first.QueryFirstOther(riid); }) {
            if (!p) p = First::QueryFirstOther(riid);
        }
        if (!p) p = QueryOther(riid);
        if (!p) return E_NOINTERFACE;
        AddRef();
        *ppv = p;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return (riid == First::kIID || ((riid == Rest::kIID) || ...)) ? S_OK : S_FALSE;
    }

    // Runs once after construction, before the creator gets the object; a failure destroys it.
    virtual HRESULT FinalConstruct() { return S_OK; }

    // The object as IUnknown (its first interface).
    IUnknown* Unknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

protected:
    // Further interfaces (for example a base interface of one listed): the pointer, or null.
    virtual void* QueryOther(REFIID) { return nullptr; }

private:
    std::atomic<ULONG> refs_{0};
};

// Makes an object of class T (derived from Object) and asks it for riid.
template <typename T, typename... Args>
HRESULT CreateObject(REFIID riid, void** ppv, Args&&... args) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Makes an object for use inside the module, held by a ComPtr of its own class.
template <typename T, typename... Args>
ComPtr<T> MakeObject(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object) return nullptr;
    auto owner = ComPtr<T>(object);
    if (FAILED(object->FinalConstruct())) return nullptr;
    return owner;
}

// A class object that lives as long as the module; its references count as server locks.
class StaticClassFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++ModuleCounters::locks); }
    ULONG Release() override { return static_cast<ULONG>(--ModuleCounters::locks); }
    HRESULT LockServer(BOOL lock) override {
        if (lock) ++ModuleCounters::locks;
        else --ModuleCounters::locks;
        return S_OK;
    }
};

// Makes a new object on every request.
template <typename T>
class ClassFactory final : public StaticClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return CreateObject<T>(riid, ppv);
    }
};

// Makes the one object of the process on the first request and hands out that object on every
// later one. A failed first creation is remembered and returned to every later request.
template <typename T>
class SingletonClassFactory final : public StaticClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        std::lock_guard lock(mutex_);
        if (!tried_) {
            tried_ = true;
            T* object = new (std::nothrow) T();
            if (!object) {
                result_ = E_OUTOFMEMORY;
            } else {
                object->AddRef();
                result_ = object->FinalConstruct();
                if (FAILED(result_)) object->Release();
                else instance_ = object->Unknown();
            }
        }
        if (FAILED(result_)) return result_;
        return instance_->QueryInterface(riid, ppv);
    }
    // The one object keeps the reference taken here until the process ends: it is reachable from
    // this static factory and must outlive every caller that may still hold it.

private:
    std::mutex mutex_;
    bool tried_ = false;
    HRESULT result_ = S_OK;
    IUnknown* instance_ = nullptr;
};

template <typename T>
IClassFactory* FactoryOf() {
    static ClassFactory<T> factory;
    return &factory;
}
template <typename T>
IClassFactory* SingletonFactoryOf() {
    static SingletonClassFactory<T> factory;
    return &factory;
}

// One class of a module: what is registered and how its class object is reached.
struct ClassEntry {
    ClassRegistration registration;
    IClassFactory* (*factory)();
};

inline HRESULT ModuleGetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const auto& c : classes)
        if (c.registration.clsid == clsid) return c.factory()->QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

inline std::vector<ClassRegistration> RegistrationsOf(std::span<const ClassEntry> classes) {
    std::vector<ClassRegistration> out;
    for (const auto& c : classes) out.push_back(c.registration);
    return out;
}

}  // namespace velmora::com

#define VELMORA_COM_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the four entry points of a module from its class table (a std::span-convertible array
// of velmora::com::ClassEntry), with an optional type library identifier (a const GUID*) and name.
#define VELMORA_COM_MODULE(classTable, typeLibraryPtr, typeLibraryName)                                       \
    VELMORA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {                  \
        return ::velmora::com::ModuleGetClassObject(classTable, rclsid, riid, ppv);                           \
    }                                                                                                         \
    VELMORA_COM_EXPORT HRESULT DllCanUnloadNow() {                                                            \
        return ::velmora::com::ModuleCounters::objects == 0 && ::velmora::com::ModuleCounters::locks == 0    \
                   ? S_OK                                                                                     \
                   : S_FALSE;                                                                                 \
    }                                                                                                         \
    VELMORA_COM_EXPORT HRESULT DllRegisterServer() {                                                          \
        const auto registrations = ::velmora::com::RegistrationsOf(classTable);                               \
        return ::velmora::com::RegisterClasses(registrations, ::velmora::com::ThisModulePath(),               \
                                               typeLibraryPtr, typeLibraryName);                              \
    }                                                                                                         \
    VELMORA_COM_EXPORT HRESULT DllUnregisterServer() {                                                        \
        const auto registrations = ::velmora::com::RegistrationsOf(classTable);                               \
        return ::velmora::com::UnregisterClasses(registrations, typeLibraryPtr);                              \
    }
