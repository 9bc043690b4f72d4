// The four default components: every operation answers S_OK and touches nothing, so a caller
// reads back whatever it preset in its output variables.
#pragma once

#include "link/bases/base_interfaces.h"
#include "link/codec/codec_interfaces.h"
#include "link/include/port.h"
#include "platform/com/module.h"

namespace velmora::link {

class CCoreInstrument : public com::Object<IInstrument> {
public:
    HRESULT Initialize() override { return S_OK; }
    HRESULT ShowDialog(ULONG, IUnknown*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return S_OK; }
    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetName(LPWSTR*) override { return S_OK; }
};

class CCorePort : public com::Object<IPort> {
public:
    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return S_OK; }
    HRESULT ShowDialog(ULONG) override { return S_OK; }
    HRESULT Open(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT Read(DWORD, LONG*, BYTE**) override { return S_OK; }
    HRESULT Write(DWORD, BYTE*) override { return S_OK; }
    HRESULT SendBreak() override { return S_OK; }
    HRESULT GetName(LPWSTR*) override { return S_OK; }
};

class CCoreCommand : public com::Object<IADCPCommand> {
public:
    HRESULT GetCommand(LPWSTR*) override { return S_OK; }
    HRESULT SetCommand(LPWSTR*) override { return S_OK; }
    HRESULT SetCurrentSettings(LPWSTR) override { return S_OK; }
    HRESULT SetParent(ULONG) override { return S_OK; }
    HRESULT SetHelpFile(LPWSTR) override { return S_OK; }
};

class CCoreCodec : public com::Object<ICodec> {
public:
    HRESULT Initialize() override { return S_OK; }
    HRESULT VerifyData(uint32_t*, uint8_t*, uint8_t**) override { return S_OK; }
    HRESULT GetData(uint32_t*, uint8_t**, uint32_t) override { return S_OK; }
    HRESULT SetData(uint32_t, uint8_t*) override { return S_OK; }
    HRESULT GetConfiguration(int32_t*, uint8_t**) override { return S_OK; }
    HRESULT SetConfiguration(int32_t, uint8_t*, uint32_t) override { return S_OK; }
    HRESULT ShowDialog(uint32_t) override { return S_OK; }
    HRESULT GetName(char16_t**) override { return S_OK; }
};

}  // namespace velmora::link
