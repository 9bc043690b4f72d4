// A behaviour for the task engine's tests: Execute runs a function the test gives it and every
// call is recorded.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/behavior.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

namespace velmora::test {

// Gives a test a behaviour whose Execute it can steer and examine. Each call is copied into a
// record, stored under a lock and then passed to the test's function, whose result becomes the
// answer. The function runs outside the lock, so it may block or ask for the recorded calls, and
// several threads may be inside it at once.
struct ExecuteCall {
    std::u16string method;
    IUnknown* caller = nullptr;
    LONG size1 = 0;
    std::vector<BYTE> data1;  // size1 bytes and one more (the terminator the engine adds), when given
    LONG size2 = 0;
    std::vector<BYTE> data2;
    ULONG hMainWindow = 0;
    ULONG flags = 0;
};

class FakeBehavior : public com::Object<IBehavior> {
public:
    using ExecuteFn = std::function<HRESULT(FakeBehavior& self, const ExecuteCall& call, LONG* lSize1, BYTE* pData1,
                                            LONG* lSize2, BYTE* pData2)>;

    // Without a function, Execute only records and answers S_OK.
    explicit FakeBehavior(ExecuteFn fn = {}) : fn_(std::move(fn)) {}

    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override {
        ExecuteCall call;
        call.method = pMethod ? std::u16string(pMethod) : u"<null>";
        call.caller = piCaller;
        // -1 marks a missing size pointer, which keeps it apart from a real size of 0.
        call.size1 = lSize1 ? *lSize1 : -1;
        call.size2 = lSize2 ? *lSize2 : -1;
        // Copies one byte past the size, so the caller's buffer must have it: size 3 copies 4
        // bytes, and size 0 still copies the terminator.
        if (pData1 && call.size1 >= 0) call.data1.assign(pData1, pData1 + call.size1 + 1);
        if (pData2 && call.size2 >= 0) call.data2.assign(pData2, pData2 + call.size2 + 1);
        call.hMainWindow = hMainWindow;
        call.flags = ulFlags;
        {
            // Recording comes first, so CallCount already includes a call whose function is still
            // running.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        // The function gets the original pointers beside the copy: what it writes through them
        // reaches the caller, while the record keeps the input.
        return fn_ ? fn_(*this, call, lSize1, pData1, lSize2, pData2) : S_OK;
    }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG) override { return S_OK; }
    HRESULT GetID(int* id) override {
        if (id) *id = -1;
        return S_OK;
    }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    std::vector<ExecuteCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    size_t CallCount() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    IUnknown* AsUnknown() { return static_cast<IBehavior*>(this); }

private:
    ExecuteFn fn_;
    mutable std::mutex mutex_;
    std::vector<ExecuteCall> calls_;
};

// A behaviour whose Execute says it has begun and then waits until the test lets it go.
inline com::ComPtr<FakeBehavior> MakeBlocker(sync::Event& entered, sync::Event& release) {
    // Both events are captured by reference and must outlive every call. Once entered is set the
    // call is already recorded, and the thread stays here until release is set.
    return com::MakeObject<FakeBehavior>([&entered, &release](auto&&...) {
        entered.Set();
        release.Wait();
        return S_OK;
    });
}

}  // namespace velmora::test
