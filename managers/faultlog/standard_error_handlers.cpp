// TAVO_FaultLog: the standard error handlers. A line the log cannot take (the file cannot be opened
// or written) goes to the terminal instead; it is not reported: the error path must not feed itself.
#include "managers/faultlog/standard_error_handlers.h"

#include <array>
#include <mutex>
#include <optional>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "managers/core/behavior_base.h"
#include "managers/faultlog/repeated_failures.h"
#include "platform/com/module.h"

namespace {

using namespace velmora::faultlog;

class CStandardErrorHandlers final : public velmora::com::Object<CBehaviorBase, IStandardErrorHandlers> {
public:
    HRESULT LogError(ERROR_INFO* pErr) override {
        if (!pErr) return S_OK;
        std::lock_guard lock(mutex_);
        // A failure that repeats is written once, then counted.
        if (const std::optional<std::string> line = repeats_.Take(*pErr)) WriteErrorLine(*line);
        return S_OK;
    }
    HRESULT LogAudit(ERROR_INFO* pErr) override {
        if (!pErr) return S_OK;
        std::lock_guard lock(mutex_);
        const std::string line = AuditLine(*pErr);
        if (!AppendLine(kAuditLogPath, line)) LineToTerminal("the audit log Windows/AuditLog.txt cannot be written", line);
        return S_OK;
    }

    // "LogError" and "LogAudit" (the base's Execute through the table), each with the record in
    // pData1; a name the handlers do not hold is reported once and fails.
    std::optional<CMethodTable> Methods() const override {
        static constexpr SMethod kMethods[] = {
            {u"LogError", MethodHandler<&CStandardErrorHandlers::OnLogError>},
            {u"LogAudit", MethodHandler<&CStandardErrorHandlers::OnLogAudit>},
        };
        return kMethods;
    }
    HRESULT OnLogError(const SMethodCall& call) { return LogError(reinterpret_cast<ERROR_INFO*>(call.pData1)); }
    HRESULT OnLogAudit(const SMethodCall& call) { return LogAudit(reinterpret_cast<ERROR_INFO*>(call.pData1)); }

    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz, LONG* plParams) override {
        CBehaviorBase::Initialize(piAppManager, pszName, pszType, llParamSz, plParams);
        velmora::com::ComPtr<IAppManager> app;
        if (piAppManager && SUCCEEDED(piAppManager->QueryInterface(IAppManager::kIID, app.PutVoid())))
            app->GetMemoryManager(&store_);
        return S_OK;
    }

    // What was counted and not yet written is written as the log closes (the end of the program,
    // or a new load of the handler tasks).
    HRESULT UnInitialize() override {
        {
            std::lock_guard lock(mutex_);
            for (const std::string& line : repeats_.Close()) WriteErrorLine(line);
        }
        return CBehaviorBase::UnInitialize();
    }

    HRESULT GetModule(ULONG* phModule) override {
        if (phModule) *phModule = velmora::com::ThisModuleHandle();
        return S_OK;
    }

private:
    static void WriteErrorLine(const std::string& line) {
        if (!AppendLine(kErrorLogPath, line)) LineToTerminal("the error log Windows/ErrorLog.txt cannot be written", line);
    }

    std::mutex mutex_;
    RepeatedFailures repeats_;  // the error log's
    ULONG* store_ = nullptr;  // the message store, kept as the application manager gave it
};

constexpr GUID kTypeLibrary = velmora::com::Guid("E8F1CB8F-70D5-45A9-B7A4-A3D9BAB43EB7");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_StandardErrorHandlers, u"TAVO_FaultLog.StandardErrorHandlers.1", u"TAVO_FaultLog.StandardErrorHandlers",
      u"StandardErrorHandlers Class", u"Both"},
     &velmora::com::FactoryOf<CStandardErrorHandlers>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_FaultLog 1.0 Type Library")
