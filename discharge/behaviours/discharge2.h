// CDischarge2: the moving-boat discharge behaviour. It drains the verified ensembles of its
// subscription, decodes each with its own codec, lets the moving-boat discharge engine process
// it and publishes one S_DISCHARGE_RESULT with the ensemble's per-bin discharge.
#pragma once

#include <optional>

#include "discharge/behaviours/flow_support.h"
#include "discharge/common/discharge_common.h"
#include "discharge/engine/discharge_proto.h"
#include "platform/com/module.h"

// The behaviour's own interface: no operations.
struct IDischarge2 : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("E5B0F0A4-3C1D-4E2B-9C61-8C4F5B1D2A70");

protected:
    ~IDischarge2() = default;
};

inline constexpr CLSID CLSID_Discharge2 = velmora::com::Guid("0F4C2D61-7B8E-4A3F-9D25-6E1B4C7A9F32");

namespace velmora::discharge {

class CDischarge2 final : public com::Object<CFlowBehavior, IDischarge2> {
public:
    HRESULT FinalConstruct() override;

    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

protected:
    std::optional<CMethodTable> Methods() const override;

private:
    // Execute's methods, each under the behaviour's lock.
    HRESULT onProcessEnsemble(const SMethodCall& call);
    HRESULT onInitializeControl(const SMethodCall& call);
    HRESULT onConfigure(const SMethodCall& call);
    HRESULT onGetDischargeProcessingParams(const SMethodCall& call);
    HRESULT onResetDischarge(const SMethodCall& call);
    HRESULT onSetEndDistance(const SMethodCall& call);
    HRESULT onChangeCompass(const SMethodCall& call);

    HRESULT processEnsembles();
    // One ensemble of the subscription: decoded, given to the engine, its result published.
    void processMessage(const CMessage& message);
    // What giving an ensemble to the engine leaves for its result record.
    struct FedEnsemble {
        SYSTEMTIME time;
        double riverDepth;
        bool timeBreak;  // the engine broke the transect's time at this ensemble
    };
    FedEnsemble feedEngine(const EnsembleRecords& r, double btEast, double btNorth);
    void publishResult(const CMessage& message, const EnsembleRecords& r, const FedEnsemble& fed, double btEast,
                       double btNorth);
    HRESULT loadConfiguration(IUnknown* document);
    // What the transect's counts start from when the engine is reset.
    void restartCounts();

    com::ComPtr<IDischargeProto> engine_;
    com::ComPtr<IADCP_V1> codec_;
    double previousTotalQ_ = 0.0;
    double previousDistance_ = 0.0;
    uint32_t ensemblesTaken_ = 0;  // ensembles given to the engine since it was last reset
    uint32_t lastNumber_ = 0;      // number and time of the last of them
    SYSTEMTIME lastTime_{};
    bool numbersWentBack_ = false;  // a number below the one before since the engine was reset
    uint32_t timeBreaks_ = 0;       // the engine's time breaks after the last ensemble
    bool timeBreakTold_ = false;    // the transect's first time break went to the error log
    float transducerDepth_ = 0.0f;
    float magneticVariation_ = 0.0f;
    CBoatTrack track_;
    bool compass_ = false;
};

}  // namespace velmora::discharge
