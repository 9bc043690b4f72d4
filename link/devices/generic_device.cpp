#include "link/devices/generic_device.h"

#include <string_view>
#include <utility>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "platform/text/text.h"

namespace velmora::link {

using velmora::store::MessagePtr;
using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

HRESULT CGenericDevice::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (auto codec = Codec()) codec->GetConfiguration(reinterpret_cast<int32_t*>(lSize), pData);
    if (ppSchema) GetMember(ppSchema, eSCHEMA);
    return S_OK;
}

std::optional<CMethodTable> CGenericDevice::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"ProcessRxData", MethodHandler<&CGenericDevice::OnProcessRxData>},
        {u"ProcessTxData", MethodHandler<&CGenericDevice::OnProcessTxData>},
        {u"Initialize Control", MethodHandler<&CGenericDevice::OnInitializeControl>},
        {u"Configure", MethodHandler<&CGenericDevice::OnConfigure>},
        // The device manager closes its ports and devices alike; a device has nothing to close.
        {u"Close", NothingToDo},
    };
    return kMethods;
}

HRESULT CGenericDevice::OnProcessRxData(const SMethodCall&) {
    return fw::GuardedMethod(fw::kErrProcessDeviceMessage, [&] {
        ProcessRxData();
        return S_OK;
    });
}

HRESULT CGenericDevice::OnProcessTxData(const SMethodCall&) {
    return fw::GuardedMethod(fw::kErrProcessDeviceMessage, [&] {
        ProcessTxData();
        return S_OK;
    });
}

HRESULT CGenericDevice::OnInitializeControl(const SMethodCall&) {
    if (auto codec = Codec()) codec->Initialize();
    return S_OK;
}

HRESULT CGenericDevice::OnConfigure(const SMethodCall& call) {
    if (auto codec = Codec()) codec->SetConfiguration(call.lSize1 ? *call.lSize1 : 0, call.pData1, call.ulFlags);
    return S_OK;
}

void CGenericDevice::ProcessRxData() {
    auto codec = Codec();
    // Every chunk the port handed on since the last run (a run of them when the chain falls
    // behind the reading), framed in order.
    const std::vector<MessagePtr> chunks = TakeNew();
    if (chunks.empty()) {
        ReportError(fw::kErrReadMessage, 0, velmora::text::Format(u"\"%s\" holds nothing new", Subscription()));
        return;
    }
    if (!codec) return;
    // The run's ensembles are published together once it is framed: the readers (the discharge,
    // the display) take them from the step that follows, and the store's lock is taken once.
    std::vector<MessagePtr> ensembles;
    for (const MessagePtr& chunk : chunks) {
        uint32_t size = chunk->m_ulSize;
        BYTE* data = chunk->m_pData;
        for (;;) {
            BYTE* output = nullptr;
            const HRESULT hr = codec->VerifyData(&size, data, &output);
            if (FAILED(hr)) ReportError(fw::kErrValidateMessage, hr);
            if (!output) break;
            com::TaskMem<BYTE> block(output);
            ensembles.push_back(velmora::store::MakeMessage(output, size, 0, Self()));
            // Whatever further complete ensembles the codec holds come out without the chunk again.
            size = 0;
        }
    }
    Publish(std::move(ensembles));
}

void CGenericDevice::ProcessTxData() {
    auto codec = Codec();
    for (MessagePtr& message : TakeAll()) {
        if (!codec) continue;
        codec->SetData(message->m_ulSize, message->m_pData);
        uint32_t size = 0;
        BYTE* buffer = nullptr;
        codec->GetData(&size, &buffer, 0);
        com::TaskMem<BYTE> block(buffer);
        Publish(velmora::store::MakeMessage(buffer, buffer ? size : 0, message->m_ulTime, message->m_pSender));
    }
}

}  // namespace velmora::link
