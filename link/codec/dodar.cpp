// The deliverable Dodar: the ensemble codec ADCP_V1 and the averaged-data writer ADCP_AvgFile as
// components over the plain C++ codec. The codec reports no errors; it answers with result codes.
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "link/codec/avg_writer.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/ensemble_codec.h"
#include "platform/com/module.h"

namespace {

using velmora::CodecResult;

const velmora::RecordAllocator kTaskAllocator{[](size_t n) { return CoTaskMemAlloc(n); },
                                              [](void* p) { CoTaskMemFree(p); }};

HRESULT ToHResult(CodecResult result) {
    switch (result) {
        case CodecResult::Ok: return S_OK;
        case CodecResult::Fail: return E_FAIL;
        case CodecResult::Unexpected: return E_UNEXPECTED;
        case CodecResult::InvalidArgument: return E_INVALIDARG;
        case CodecResult::ChecksumStatus: return velmora::CODEC_S_CHECKSUM_ERROR;
        case CodecResult::MissingStatus: return velmora::CODEC_S_MISSING_ENSEMBLE;
        case CodecResult::TooSmallStatus: return velmora::CODEC_S_ENSNUM_TOO_SMALL;
    }
    return E_FAIL;
}

// A task-allocated copy of a block, or null.
uint8_t* TaskCopy(std::span<const uint8_t> bytes) {
    auto* out = static_cast<uint8_t*>(CoTaskMemAlloc(bytes.empty() ? 1 : bytes.size()));
    if (out && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

HRESULT TaskText(std::u16string_view text, char16_t** out) {
    if (!out) return E_POINTER;
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    *out = copy;
    return S_OK;
}

// The operations of ICodec that neither class implements: they succeed and touch nothing.
template <typename Base>
class CodecDefaults : public Base {
public:
    HRESULT GetConfiguration(int32_t*, uint8_t**) override { return S_OK; }
    HRESULT SetConfiguration(int32_t, uint8_t*, uint32_t) override { return S_OK; }
    HRESULT ShowDialog(uint32_t) override { return S_OK; }
};

class CADCP_V1 final : public CodecDefaults<velmora::com::Object<ICodec, IADCP_V1>> {
public:
    HRESULT Initialize() override {
        codec_.Initialize();
        return S_OK;
    }
    HRESULT VerifyData(uint32_t* ulSize, uint8_t* pMsg, uint8_t** pOutMsg) override {
        if (!ulSize || !pOutMsg || (*ulSize && !pMsg)) return E_POINTER;
        *pOutMsg = nullptr;
        const auto out = codec_.VerifyData({pMsg, *ulSize});
        *ulSize = 0;
        if (out.empty()) return S_OK;
        *pOutMsg = TaskCopy(out);
        if (!*pOutMsg) {
            // the caller stops at a failure and may reuse pMsg: its rest must not be read from there
            codec_.KeepRest();
            return E_OUTOFMEMORY;
        }
        *ulSize = static_cast<uint32_t>(out.size());
        return S_OK;
    }
    HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) override {
        if (!ulSize || !pMsg) return E_POINTER;
        void* record = nullptr;
        const CodecResult result = codec_.GetData(dwFlags, kTaskAllocator, &record, ulSize);
        *pMsg = static_cast<uint8_t*>(record);
        return ToHResult(result);
    }
    HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) override {
        if (!pMsg) return ulSize ? E_POINTER : E_UNEXPECTED;
        return ToHResult(codec_.SetData({pMsg, ulSize}));
    }
    HRESULT GetDataPerIndex(uint32_t dwIndex, uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) override {
        if (!ulSize || !pMsg) return E_POINTER;
        void* block = nullptr;
        uint32_t size = 0;
        const CodecResult result = codec_.GetDataPerIndex(dwIndex, dwFlags, kTaskAllocator, &block, &size);
        if (result == CodecResult::Ok && block) {  // other outcomes leave the outputs as they were
            *pMsg = static_cast<uint8_t*>(block);
            *ulSize = size;
        }
        return ToHResult(result);
    }
    HRESULT SetDataPerIndex(uint32_t dwIndex, uint32_t ulSize, uint8_t* pMsg, uint32_t dwFlags) override {
        if (!pMsg && dwFlags <= 2) return E_POINTER;
        return ToHResult(codec_.SetDataPerIndex(dwIndex, {pMsg, pMsg ? ulSize : 0u}, dwFlags));
    }
    HRESULT GetSize(uint32_t* ulSize) override {
        if (!ulSize) return E_POINTER;
        *ulSize = codec_.GetSize();
        return S_OK;
    }
    HRESULT GetExpectedSigma(uint32_t ulNPings, double* dSigma) override {
        if (!dSigma) return E_POINTER;
        *dSigma = codec_.GetExpectedSigma(ulNPings);
        return S_OK;
    }
    HRESULT GetName(char16_t** pBuff) override { return TaskText(u"ADCP Dodar", pBuff); }

private:
    velmora::CEnsembleCodec codec_;
};

class CADCP_AvgFile final : public CodecDefaults<velmora::com::Object<ICodec, IADCP_AvgFile>> {
public:
    HRESULT Initialize() override {
        writer_.Initialize();
        return S_OK;
    }
    HRESULT VerifyData(uint32_t*, uint8_t*, uint8_t**) override { return S_OK; }
    HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) override {
        if (!ulSize || !pMsg) return E_POINTER;
        *ulSize = 0;
        *pMsg = nullptr;
        if (dwFlags != 0) return S_OK;
        const std::string line = writer_.NextLine();
        auto* out = TaskCopy({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
        if (!out) return S_OK;
        *pMsg = out;
        *ulSize = static_cast<uint32_t>(line.size());
        return S_OK;
    }
    HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) override {
        if (!pMsg) return ulSize ? E_POINTER : S_OK;
        writer_.SetData({pMsg, ulSize});
        return S_OK;
    }
    HRESULT GetName(char16_t** pBuff) override { return TaskText(u"ADCP Average Dodar", pBuff); }

private:
    velmora::CAvgLineWriter writer_;
};

// ADCP_Waves is registered with the others, but this module makes no such object.
class NotAvailableFactory final : public velmora::com::StaticClassFactory {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
};
IClassFactory* WavesFactory() {
    static NotAvailableFactory factory;
    return &factory;
}

const std::array<velmora::com::ClassEntry, 3> kClasses = {{
    {{CLSID_ADCP_V1, u"Dodar.ADCP_V1.2", u"Dodar.ADCP_V1", u"ADCP_V1 Class", u"Both"},
     &velmora::com::FactoryOf<CADCP_V1>},
    {{CLSID_ADCP_AvgFile, u"Dodar.ADCP_AvgFile.1", u"Dodar.ADCP_AvgFile", u"ADCP_AvgFile Class", u"Both"},
     &velmora::com::FactoryOf<CADCP_AvgFile>},
    {{CLSID_ADCP_Waves, u"Dodar.ADCP_Waves.1", u"Dodar.ADCP_Waves", u"ADCP_Waves Class", u"Both"}, &WavesFactory},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &LIBID_Dodar, u"Dodar 1.0 Type Library")
