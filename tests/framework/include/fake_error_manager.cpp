#include "tests/framework/include/fake_error_manager.h"

#include <mutex>
#include <utility>

#include "framework/include/ui_failures.h"
#include "platform/com/module.h"

namespace velmora::test {

namespace {

std::mutex g_mutex;
std::vector<ReportedError> g_reports;

class ErrorSink : public com::Object<IErrorManager> {
public:
    HRESULT SetError(BSTR bstrModuleName, ULONG dwPriority, ULONG dwType, ULONG dwClass, HRESULT hrWin,
                     ULONG dwAddress, BSTR bstrErrMsg) override {
        // The texts are handed over: take them.
        com::BStr module = com::BStr::Adopt(bstrModuleName);
        com::BStr message = com::BStr::Adopt(bstrErrMsg);
        std::lock_guard lock(g_mutex);
        g_reports.push_back({std::u16string(module.View()), dwPriority, dwType, dwClass, hrWin, dwAddress,
                             std::u16string(message.View())});
        return S_OK;
    }
};

HRESULT getClassObject(REFIID riid, void** ppv) { return com::FactoryOf<ErrorSink>()->QueryInterface(riid, ppv); }

}  // namespace

FakeErrorManager::FakeErrorManager() {
    Clear();
    com::RegisterInProcessClass(CLSID_ErrorManager, &getClassObject);
    previousUiReporter_ = framework::ReportUiFailuresToErrorManager();
}

FakeErrorManager::~FakeErrorManager() {
    ui::SetFailureReporter(std::move(previousUiReporter_));
    com::RevokeInProcessClass(CLSID_ErrorManager);
    Clear();
}

std::vector<ReportedError> FakeErrorManager::Reports() const {
    std::lock_guard lock(g_mutex);
    return g_reports;
}

void FakeErrorManager::Clear() {
    std::lock_guard lock(g_mutex);
    g_reports.clear();
}

}  // namespace velmora::test
