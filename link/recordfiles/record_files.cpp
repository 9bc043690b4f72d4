// The deliverable RecordFiles: the raw ensemble file reader ADCPFile. It decodes through the
// ensemble codec component, created by its ProgID; it reports no errors, only result codes.
#include <array>
#include <cstring>
#include <memory>

#include "link/codec/codec_interfaces.h"
#include "link/codec/codec_types.h"
#include "link/recordfiles/recordfiles_interfaces.h"
#include "platform/com/module.h"
#include "platform/text/text.h"

namespace {

using velmora::com::ComPtr;

// Number and clock through the codec component's velocity record.
class ComponentIdentifier final : public velmora::IEnsembleIdentifier {
public:
    explicit ComponentIdentifier(ComPtr<IADCP_V1> codec) : codec_(std::move(codec)) {}
    std::optional<velmora::EnsembleIdentity> Identify(std::span<const uint8_t> ensemble) override {
        // The interface takes a non-const pointer, hence the cast. Anything but S_OK, even another
        // success code, counts as no identity.
        if (codec_->SetData(static_cast<uint32_t>(ensemble.size()), const_cast<uint8_t*>(ensemble.data())) != S_OK)
            return std::nullopt;
        uint32_t size = 0;
        uint8_t* record = nullptr;
        if (codec_->GetData(&size, &record, velmora::eEnsVelocities) != S_OK || !record) return std::nullopt;
        auto* v = reinterpret_cast<velmora::sENSVELOCITIES*>(record);
        velmora::EnsembleIdentity id{v->m_ulEnsembleNumber, v->m_sTime, v->m_dTime};
        // The record holds these five arrays by pointer, each a separate task allocation, so they
        // must go before the record itself. CoTaskMemFree accepts null.
        for (double* a : {v->m_pdMagnitude, v->m_pdVelocity1, v->m_pdVelocity2, v->m_pdVelocity3, v->m_pdVelocity4})
            CoTaskMemFree(a);
        CoTaskMemFree(record);
        return id;
    }

private:
    ComPtr<IADCP_V1> codec_;
};

// Both interfaces sit on one object and share one reader, so progress and abort concern the
// summary running on this same object.
class CADCPFile final : public velmora::com::Object<IADCPFile, IADCPFileProgress> {
public:
    HRESULT Open(const char16_t* szPathFileName) override {
        if (!source_) return E_FAIL;
        // A null name leaves the reader as it was, with its present file and position.
        if (szPathFileName) source_->Open(velmora::text::View(szPathFileName));
        return S_FALSE;
    }
    HRESULT Close() override {
        if (source_) source_->Close();
        return S_OK;
    }
    HRESULT Read(int32_t* plCount, uint8_t** ppBuff) override {
        if (!plCount || !ppBuff) return E_POINTER;
        *plCount = 0;
        if (!source_) return S_OK;
        const auto ensemble = source_->Read();
        // A count of 0 does not prove the end of the file: a damaged frame also gives an empty
        // span, after moving the position one byte on.
        if (ensemble.empty()) return S_OK;
        // The span points into the reader's buffer, which the next read overwrites, so the caller
        // gets its own block to release with CoTaskMemFree.
        auto* copy = static_cast<uint8_t*>(CoTaskMemAlloc(ensemble.size()));
        if (!copy) return S_OK;
        std::memcpy(copy, ensemble.data(), ensemble.size());
        *ppBuff = copy;
        *plCount = static_cast<int32_t>(ensemble.size());
        return S_OK;
    }
    HRESULT GetFileInfo(velmora::S_RAW_ENS_FILE_INFO* sFileInfo) override {
        if (!sFileInfo) return E_POINTER;
        if (!source_) return E_FAIL;
        // The reader calls this factory only after finding a first intact ensemble, so a file
        // without one answers ADCPFILE_S_NO_ENSEMBLE even where the codec cannot be created.
        const auto result = source_->GetFileInfo(*sFileInfo, []() -> std::unique_ptr<velmora::IEnsembleIdentifier> {
            ComPtr<IADCP_V1> codec;
            if (FAILED(velmora::com::CreateInstance(u"Dodar.ADCP_V1.2", &codec)) || !codec) return nullptr;
            return std::make_unique<ComponentIdentifier>(std::move(codec));
        });
        switch (result) {
            case velmora::FileInfoResult::Ok: return S_OK;
            case velmora::FileInfoResult::NoEnsemble: return velmora::ADCPFILE_S_NO_ENSEMBLE;
            case velmora::FileInfoResult::NoCodec: return E_FAIL;
            case velmora::FileInfoResult::TooLarge: return ADCPFILE_E_FILE_TOO_LARGE;
            case velmora::FileInfoResult::Cancelled: return E_ABORT;
        }
        return E_FAIL;
    }
    HRESULT GetFileData(const char16_t* szName, uint32_t* pulFileSize, int32_t* plCount, uint8_t** ppBuff) override {
        if (!pulFileSize || !plCount || !ppBuff) return E_POINTER;
        // Strings and vectors below may throw, and no exception may cross a COM method.
        try {
            uint64_t size = 0;
            // Opens its own device, so the file held by source_ and its position stay untouched. A
            // null name ends like a file that cannot be opened.
            const auto line = szName ? velmora::ReadFirstLine(velmora::text::View(szName), &size) : std::nullopt;
            if (!line) {
                *pulFileSize = 0;
                // A positive HRESULT passes SUCCEEDED, so callers must compare the value itself.
                return 2;
            }
            // 4294967295 bytes still fits the 32-bit field; 4294967296 is refused here, before the
            // cast could turn it into 0.
            if (size > velmora::kLargestSummarisedFile) {
                *pulFileSize = 0;
                return ADCPFILE_E_FILE_TOO_LARGE;
            }
            *pulFileSize = static_cast<uint32_t>(size);
            if (std::memcmp(line->data(), "$ADCPH", 6) == 0) {
                // The count is always the block's 512 bytes, not the length of the text; zeros
                // fill the rest.
                auto* copy = static_cast<uint8_t*>(CoTaskMemAlloc(line->size()));
                if (!copy) return E_OUTOFMEMORY;
                std::memcpy(copy, line->data(), line->size());
                *ppBuff = copy;
                *plCount = static_cast<int32_t>(line->size());
            }
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT GetProgress(uint64_t* pullExamined, uint64_t* pullSize) override {
        if (!pullExamined || !pullSize) return E_POINTER;
        if (!source_) return E_FAIL;
        // Reads only the reader's two atomics, which is why it can run beside GetFileInfo on
        // another thread.
        const auto progress = source_->SummaryProgress();
        *pullExamined = progress.examined;
        *pullSize = progress.size;
        return S_OK;
    }
    HRESULT Abort() override {
        if (!source_) return E_FAIL;
        // Only sets a flag that the reader's loops poll, so S_OK here does not mean the summary
        // has ended. Until Close clears the flag, Read also returns no ensembles.
        source_->Cancel();
        return S_OK;
    }

private:
    // a failed allocation leaves the object without a source, which its operations report
    static std::unique_ptr<velmora::CRawFileReader> MakeSource() {
        try {
            return std::make_unique<velmora::CRawFileReader>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // Set once at construction and never replaced, so a null here lasts for the object's life and
    // methods that use it test it first.
    std::unique_ptr<velmora::CRawFileReader> source_ = MakeSource();
};

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_ADCPFile, u"RecordFiles.ADCPFile.1", u"RecordFiles.ADCPFile", u"ADCPFile Class", u"Both"},
     &velmora::com::FactoryOf<CADCPFile>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &LIBID_RecordFiles, u"RecordFiles 1.0 Type Library")
