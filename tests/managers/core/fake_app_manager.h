// An application manager for the managers' tests: it hands out the managers a test puts in its
// slots, one message store and a document.
#pragma once

#include <array>

#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "platform/com/module.h"

namespace velmora::test {

class FakeAppManager : public com::Object<IAppManager> {
public:
    HRESULT Create(LPWSTR, ULONG, ULONG) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT GetManager(eCOMPONENT_TYPE kind, IUnknown** out) override {
        if (kind >= 0 && kind < eTOTALNMBOFMANAGERS) *out = slots[static_cast<size_t>(kind)];
        return S_OK;
    }
    HRESULT GetManagers(int*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetMemoryManager(ULONG** store) override {
        *store = reinterpret_cast<ULONG*>(&memory);
        return S_OK;
    }
    HRESULT InitManagers(LONG, ULONG*) override { return S_OK; }
    HRESULT GetSetupXMLDoc(IUnknown** out) override {
        if (out) *out = document;
        return S_OK;
    }
    HRESULT GetCurrentProjectName(LPWSTR*) override { return S_OK; }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return S_OK; }
    HRESULT LoadProject(LPWSTR) override { return S_OK; }
    HRESULT SaveProject(LPWSTR, LONG) override { return S_OK; }

    std::array<IUnknown*, eTOTALNMBOFMANAGERS> slots{};
    CMemoryManager memory;
    IUnknown* document = nullptr;  // what GetSetupXMLDoc hands out (borrowed)
};

}  // namespace velmora::test
