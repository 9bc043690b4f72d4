// The device behaviour: feeds the raw chunks of its subscription to its codec and publishes every
// verified ensemble (and every status record of a damaged one) that the codec hands out; the other
// way it turns each subscribed record into the codec's raw ensemble.
#pragma once

#include <optional>

#include "link/bases/link_behavior.h"
#include "link/codec/codec_interfaces.h"
#include "platform/com/module.h"

// The device behaviour's own interface; it has no operations.
struct IGenericDevice : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("4E6B2D91-C8A0-4F37-95E1-B7D30A6C8F25");

protected:
    ~IGenericDevice() = default;
};

inline constexpr CLSID CLSID_GenericDevice = velmora::com::Guid("F02A7C58-1D94-4B6E-8C3F-5E9B0D7A2461");
inline constexpr char16_t kGenericDeviceProgId[] = u"TAVO_Units.GenericDevice.1";

namespace velmora::link {

class CGenericDevice : public com::Object<CLinkBehavior, IGenericDevice> {
public:
    std::u16string_view Kind() const override { return u"DEVICE"; }

    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

protected:
    std::optional<CMethodTable> Methods() const override;

private:
    HRESULT CreateDriver(std::u16string_view progId) override { return m_codec.Create(progId, true); }
    com::ComPtr<ICodec> Codec() const { return m_codec.Get(); }

    // Execute's methods; each answers S_OK whatever it did.
    HRESULT OnProcessRxData(const SMethodCall& call);
    HRESULT OnProcessTxData(const SMethodCall& call);
    HRESULT OnInitializeControl(const SMethodCall& call);
    HRESULT OnConfigure(const SMethodCall& call);

    void ProcessRxData();
    void ProcessTxData();

    CDriverSlot<ICodec> m_codec;
};

}  // namespace velmora::link
