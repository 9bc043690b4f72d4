// The instrument behaviour: the command side of the pipeline. "SendCmd" queues command bytes from
// any thread; each "ProcessTxData" publishes the oldest one to its publication array, from which
// the instrument's port sends it.
#pragma once

#include <deque>
#include <optional>

#include "link/bases/base_interfaces.h"
#include "link/bases/link_behavior.h"
#include "platform/com/module.h"

// The instrument behaviour's own interface; it has no operations.
struct IGenericInstrument : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("93C5A1E8-0F72-4B4D-86D9-2E1B7C50A3F6");

protected:
    ~IGenericInstrument() = default;
};

inline constexpr CLSID CLSID_GenericInstrument = velmora::com::Guid("1B8F6D23-E5A4-4C90-B37D-A06E9F4C2815");
inline constexpr char16_t kGenericInstrumentProgId[] = u"TAVO_Sensors.GenericInstrument.1";

namespace velmora::link {

class CGenericInstrument : public com::Object<CLinkBehavior, IGenericInstrument> {
public:
    std::u16string_view Kind() const override { return u"INSTRUMENT"; }

    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

    size_t QueuedCommands() const;

protected:
    std::optional<CMethodTable> Methods() const override;

private:
    HRESULT CreateDriver(std::u16string_view progId) override { return m_component.Create(progId, false); }
    com::ComPtr<IInstrument> Component() const { return m_component.Get(); }

    // Execute's methods; each answers S_OK whatever it did.
    HRESULT OnSendCmd(const SMethodCall& call);
    HRESULT OnProcessTxData(const SMethodCall& call);
    HRESULT OnConfigure(const SMethodCall& call);

    void ProcessTxData();

    CDriverSlot<IInstrument> m_component;
    mutable velmora::sync::CriticalSection m_queueLock;
    std::deque<velmora::store::MessagePtr> m_commands;
};

}  // namespace velmora::link
