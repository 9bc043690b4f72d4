// A user-interface manager stand-in for the device manager's tests: it counts the end-of-data
// events that reach it and keeps their caller.
#pragma once

#include <atomic>

#include "framework/include/behavior.h"
#include "framework/include/event_codes.h"
#include "platform/com/module.h"

namespace velmora::test {

struct IEndOfDataProbe : IUnknown {
    static constexpr IID kIID = com::Guid("0C6F4A19-8E27-4B3D-A5D1-7F92E0B36C48");
    virtual int EndOfDataCount() = 0;
    virtual IUnknown* LastCaller() = 0;

protected:
    ~IEndOfDataProbe() = default;
};

inline constexpr CLSID CLSID_ProbeUIManager = com::Guid("7D1E93A2-4C58-4F06-B8E3-2A6C0D95F711");
inline constexpr char16_t kProbeUIManagerProgId[] = u"HardwareTestProbes.UIManager.1";

class ProbeUIManager : public com::Object<IBehavior, IEndOfDataProbe> {
public:
    HRESULT Execute(LPWSTR, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override { return S_OK; }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown** ppiCaller, int*, BYTE*, SData*, ULONG ulFlags) override {
        if (ulFlags == eEND_OF_DATA) {
            caller_ = ppiCaller ? *ppiCaller : nullptr;
            ++count_;
        }
        return S_OK;
    }
    HRESULT GetID(int* id) override {
        if (id) *id = eUIManager;
        return S_OK;
    }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    int EndOfDataCount() override { return count_; }
    IUnknown* LastCaller() override { return caller_; }

private:
    std::atomic<int> count_{0};
    std::atomic<IUnknown*> caller_{nullptr};
};

}  // namespace velmora::test
