/*
 * Queues command bytes and publishes them one at a time, and passes configuration through to the
 * driver component. Execute finds its handler in the table that Methods returns; OnSendCmd appends
 * a message to m_commands, and each ProcessTxData call takes the oldest one off and publishes it.
 * m_queueLock guards the deque, since commands may arrive on another thread than the one
 * publishing.
 */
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

std::optional<CMethodTable> CGenericInstrument::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"SendCmd", MethodHandler<&CGenericInstrument::OnSendCmd>},
        {u"ProcessTxData", MethodHandler<&CGenericInstrument::OnProcessTxData>},
        {u"Configure", MethodHandler<&CGenericInstrument::OnConfigure>},
    };
    return kMethods;
}

HRESULT CGenericInstrument::OnSendCmd(const SMethodCall& call) {
    const LONG size = call.lSize1 ? *call.lSize1 : 0;
    // A negative size, or a positive one without data, is dropped and still answered S_OK; a size
    // of 0 passes and queues a message of no bytes.
    if (size < 0 || (size > 0 && !call.pData1)) return S_OK;
    MessagePtr command = velmora::store::MakeMessage(call.pData1, static_cast<ULONG>(size), 0, Self());
    CriticalSection::Guard guard(m_queueLock);
    m_commands.push_back(std::move(command));
    return S_OK;
}

HRESULT CGenericInstrument::OnProcessTxData(const SMethodCall&) {
    return fw::GuardedMethod(fw::kErrProcessTxData, [&] {
        ProcessTxData();
        return S_OK;
    });
}

HRESULT CGenericInstrument::OnConfigure(const SMethodCall& call) {
    if (auto component = Component())
        component->SetConfiguration(call.lSize1 ? *call.lSize1 : 0, call.pData1, call.ulFlags);
    return S_OK;
}

void CGenericInstrument::ProcessTxData() {
    MessagePtr command;
    {
        // The message is moved out under the lock but published after its release, so SendCmd
        // callers do not wait for Publish.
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
