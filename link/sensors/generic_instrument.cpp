#include "link/sensors/generic_instrument.h"

#include <string_view>
#include <utility>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "platform/text/text.h"

namespace velmora::link {

using velmora::store::MessagePtr;
using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

HRESULT CGenericInstrument::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (auto component = Component()) component->GetConfiguration(lSize, pData);
    if (ppSchema) GetMember(ppSchema, eSCHEMA);
    return S_OK;
}

HRESULT CGenericInstrument::Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG,
                                    ULONG ulFlags) {
    const std::u16string_view method = velmora::text::View(pMethod);
    try {
        if (method == u"SendCmd") {
            const LONG size = lSize1 ? *lSize1 : 0;
            if (size < 0 || (size > 0 && !pData1)) return S_OK;
            MessagePtr command = velmora::store::MakeMessage(pData1, static_cast<ULONG>(size), 0, Self());
            CriticalSection::Guard guard(m_queueLock);
            m_commands.push_back(std::move(command));
        } else if (method == u"ProcessTxData") {
            fw::GuardedMethod(fw::kErrProcessTxData, [&] { ProcessTxData(); return S_OK; });
        } else if (auto component = Component()) {
            if (method == u"ConfigureDialog") component->ShowDialog(ulFlags, reinterpret_cast<IUnknown*>(pData1));
            else if (method == u"Configure") component->SetConfiguration(lSize1 ? *lSize1 : 0, pData1, ulFlags);
        }
    } catch (...) {
        ReportError(fw::kErrExecute, 0);
    }
    return S_OK;
}

void CGenericInstrument::ProcessTxData() {
    MessagePtr command;
    {
        CriticalSection::Guard guard(m_queueLock);
        if (m_commands.empty()) return;
        command = std::move(m_commands.front());
        m_commands.pop_front();
    }
    Publish(std::move(command));
}

size_t CGenericInstrument::QueuedCommands() const {
    CriticalSection::Guard guard(m_queueLock);
    return m_commands.size();
}

}  // namespace velmora::link
