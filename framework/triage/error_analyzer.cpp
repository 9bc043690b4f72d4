// The error analyzer: every record of an audit event (type 0) goes to the task "LogAudit", every
// other record to "LogError". It is also a behaviour, so that a task can call it by name.
#include <array>
#include <cstring>
#include <string_view>

#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "managers/core/behavior_base.h"
#include "platform/com/module.h"

namespace {

std::u16string_view taskFor(const ERROR_INFO& e) {
    return e.dwType == velmora::framework::kTypeAudit ? kLogAuditTask : kLogErrorTask;
}

class CErrorAnalyzer final : public velmora::com::Object<CBehaviorBase, IErrorAnalyzer> {
public:
    HRESULT Analyze(ERROR_INFO e, LPWSTR* pszTask) override {
        if (!pszTask) return E_POINTER;
        *pszTask = velmora::com::TaskAllocString(taskFor(e));
        return *pszTask ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) override {
        if (!pMethod || std::u16string_view(pMethod) != u"Analyze" || !pData1) return S_OK;
        ERROR_INFO e;
        std::memcpy(&e, pData1, sizeof e);
        LPWSTR task = nullptr;
        Analyze(e, &task);
        if (task && lSize1) *lSize1 = static_cast<LONG>((velmora::text::Length(task) + 1) * sizeof(char16_t));
        CoTaskMemFree(task);
        return S_OK;
    }

    HRESULT GetModule(ULONG* phModule) override {
        if (phModule) *phModule = velmora::com::ThisModuleHandle();
        return S_OK;
    }
};

constexpr GUID kTypeLibrary = velmora::com::Guid("174C4688-576F-484E-94AC-90F5715C6718");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_ErrorAnalyzer, kErrorAnalyzerProgId, u"TAVO_Triage.ErrorAnalyzer", u"ErrorAnalyzer Class", u"Free"},
     &velmora::com::FactoryOf<CErrorAnalyzer>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Triage 1.0 Type Library")
