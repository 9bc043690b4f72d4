// RAII owners that keep reference counting and the task allocator out of sight: ComPtr<T> for
// interface references, BStr for BSTR texts, Variant for VARIANT values, TaskMem<T> for blocks
// of the task allocator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/automation.h"
#include "platform/com/runtime.h"
#include "platform/text/text.h"

namespace velmora::com {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts a reference that the caller already holds (no AddRef).
    static ComPtr Adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For [out] parameters: releases what is held and gives the slot.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    template <typename U>
    HRESULT As(ComPtr<U>* out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(IidOf<U>(), out->PutVoid());
    }
    template <typename U>
    ComPtr<U> As() const {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(IidOf<U>(), out.PutVoid());
        return out;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// Creates a component by ProgID ("TAVO_Hub.AppMan.1" or "TAVO_Hub.AppMan") or by a "{...}" class
// identifier text, asking for interface T.
template <typename T>
HRESULT CreateInstance(std::u16string_view progIdOrClsid, ComPtr<T>* out) {
    if (!out) return E_POINTER;
    std::u16string id(progIdOrClsid);
    CLSID clsid;
    HRESULT hr = CLSIDFromString(id.c_str(), &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<T>(), out->PutVoid());
}
template <typename T>
HRESULT CreateInstance(REFCLSID clsid, ComPtr<T>* out) {
    if (!out) return E_POINTER;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<T>(), out->PutVoid());
}

// An owned BSTR.
class BStr {
public:
    BStr() = default;
    explicit BStr(std::u16string_view s) : s_(SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()))) {}
    BStr(const BStr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
    BStr(BStr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    BStr& operator=(BStr o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~BStr() { SysFreeString(s_); }
    static BStr Adopt(BSTR s) {
        BStr b;
        b.s_ = s;
        return b;
    }
    BSTR Get() const { return s_; }
    BSTR* Put() {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    BSTR Detach() { return std::exchange(s_, nullptr); }
    uint32_t Length() const { return SysStringLen(s_); }
    std::u16string_view View() const { return s_ ? std::u16string_view(s_, SysStringLen(s_)) : std::u16string_view(); }

private:
    BSTR s_ = nullptr;
};

// An owned VARIANT: cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant& o) {
        VariantInit(&v_);
        VariantCopy(&v_, &o.v_);
    }
    Variant& operator=(const Variant& o) {
        if (this != &o) VariantCopy(&v_, &o.v_);
        return *this;
    }
    ~Variant() { VariantClear(&v_); }
    VARIANT* Get() { return &v_; }
    const VARIANT* Get() const { return &v_; }
    VARIANT* operator&() { return &v_; }
    VARTYPE Type() const { return v_.vt; }
    void Clear() { VariantClear(&v_); }

private:
    VARIANT v_;
};

// A block of the task allocator, freed when the owner goes.
template <typename T>
class TaskMem {
public:
    TaskMem() = default;
    explicit TaskMem(T* p) : p_(p) {}
    TaskMem(const TaskMem&) = delete;
    TaskMem& operator=(const TaskMem&) = delete;
    TaskMem(TaskMem&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TaskMem& operator=(TaskMem&& o) noexcept {
        if (this != &o) {
            CoTaskMemFree(p_);
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~TaskMem() { CoTaskMemFree(p_); }
    T* Get() const { return p_; }
    T** Put() {
        CoTaskMemFree(std::exchange(p_, nullptr));
        return &p_;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A task-allocated, zero-terminated copy of a text (null when out of memory).
inline char16_t* TaskAllocString(std::u16string_view s) {
    auto* p = static_cast<char16_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
    if (!p) return nullptr;
    std::copy(s.begin(), s.end(), p);
    p[s.size()] = u'\0';
    return p;
}

}  // namespace velmora::com
