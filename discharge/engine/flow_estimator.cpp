// The deliverable FlowEstimator: the component DischargeProto serving the discharge engine.
#include <array>
#include <cstring>

#include "discharge/engine/discharge_engine.h"
#include "discharge/engine/discharge_proto.h"
#include "platform/com/module.h"

namespace {

using velmora::discharge::DischargeEngine;

class CDischargeProto final : public velmora::com::Object<IDischargeProto> {
public:
    HRESULT Reset() override {
        engine_.Reset();
        return S_OK;
    }
    HRESULT SetDischargeProcessingParams(DischargeProcessingParamsType pParams) override {
        return engine_.SetParams(pParams);
    }
    HRESULT GetDischargeProcessingParams(DischargeProcessingParamsType* pParams) override {
        if (!pParams) return E_POINTER;
        *pParams = engine_.Params();
        return S_OK;
    }
    HRESULT ProcessEnsemble(SYSTEMTIME stEnsTime, uint32_t lEnsembleNumber, int16_t sNBins, double dRiverDepth,
                            double dEastShipVelocity, double dNorthShipVelocity, double dSideLobe, double dBinLength,
                            double* dBinDepths, double* dEastWaterVelocity, double* dNorthWaterVelocity) override {
        DischargeEngine::Ensemble e;
        e.time = stEnsTime;
        e.number = lEnsembleNumber;
        e.bins = sNBins;
        e.riverDepth = dRiverDepth;
        e.eastShip = dEastShipVelocity;
        e.northShip = dNorthShipVelocity;
        e.sideLobe = dSideLobe;
        e.binLength = dBinLength;
        e.binDepths = dBinDepths;
        e.eastWater = dEastWaterVelocity;
        e.northWater = dNorthWaterVelocity;
        return engine_.Process(e);
    }
    HRESULT GetTopQ(double* p) override { return put(p, engine_.TopQ()); }
    HRESULT GetBotQ(double* p) override { return put(p, engine_.BotQ()); }
    HRESULT GetBegQ(double* p) override { return put(p, engine_.BegQ()); }
    HRESULT GetEndQ(double* p) override { return put(p, engine_.EndQ()); }
    HRESULT GetMeanWaterSpeed(double* p) override { return put(p, engine_.MeanWaterSpeed()); }
    HRESULT GetMeanRiverVel(double* p) override { return put(p, engine_.MeanRiverVel()); }
    HRESULT GetTotalDischarge(double* p) override { return put(p, engine_.TotalDischarge()); }
    HRESULT GetDistanceTraveled(double* p) override { return put(p, engine_.DistanceTraveled()); }
    HRESULT GetTotalArea(double* p) override { return put(p, engine_.TotalArea()); }
    HRESULT GetGoodBins(int16_t* p) override { return put(p, engine_.GoodBins()); }
    HRESULT GetQ(int16_t* sCount, double** ppdQ) override {
        if (!sCount || !ppdQ) return E_POINTER;
        const auto range = engine_.ValidRange();
        if (range.empty()) {
            *sCount = 0;
            *ppdQ = nullptr;
            return S_FALSE;
        }
        auto* values = static_cast<double*>(CoTaskMemAlloc(range.size_bytes()));
        if (!values) {
            *sCount = 0;
            *ppdQ = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(values, range.data(), range.size_bytes());
        *sCount = static_cast<int16_t>(range.size());
        *ppdQ = values;
        return S_OK;
    }
    HRESULT GetTotalTopQ(double* p) override { return put(p, engine_.TotalTopQ()); }
    HRESULT GetTotalMidQ(double* p) override { return put(p, engine_.TotalMidQ()); }
    HRESULT GetTotalBotQ(double* p) override { return put(p, engine_.TotalBotQ()); }
    HRESULT GetBegLeft(int32_t* p) override { return put(p, engine_.BegLeft()); }
    HRESULT GetBegTime(SYSTEMTIME* p) override { return put(p, engine_.BegTime()); }
    HRESULT GetEndTime(SYSTEMTIME* p) override { return put(p, engine_.EndTime()); }
    HRESULT GetBegEnsemble(uint32_t* p) override { return put(p, engine_.BegEnsemble()); }
    HRESULT GetEndEnsemble(uint32_t* p) override { return put(p, engine_.EndEnsemble()); }
    HRESULT GetBadEnsembles(uint32_t* p) override { return put(p, engine_.BadEnsembles()); }
    HRESULT GetLostEnsembles(uint32_t* p) override { return put(p, engine_.LostEnsembles()); }
    HRESULT GetTotalBins(int16_t* p) override { return put(p, static_cast<int16_t>(engine_.TotalBins() & 0xFFFF)); }
    HRESULT GetTotalGoodBins(int16_t* p) override {
        return put(p, static_cast<int16_t>(engine_.TotalGoodBins() & 0xFFFF));
    }
    HRESULT GetTotalTimeTraveled(double* p) override { return put(p, engine_.TotalTime()); }
    HRESULT GetTotalWidth(double* p) override { return put(p, engine_.TotalWidth()); }
    HRESULT GetFirstValidBin(int16_t* p) override { return put(p, engine_.FirstValidBin()); }
    HRESULT GetLastValidBin(int16_t* p) override { return put(p, engine_.LastValidBin()); }
    HRESULT SetEndDistance(double dEndDistance) override {
        engine_.SetEndDistance(dEndDistance);
        return S_OK;
    }
    HRESULT GetTotalBinCounts(uint32_t* pTotalBins, uint32_t* pTotalGoodBins) override {
        if (!pTotalBins || !pTotalGoodBins) return E_POINTER;
        *pTotalBins = engine_.TotalBins();
        *pTotalGoodBins = engine_.TotalGoodBins();
        return S_OK;
    }
    HRESULT GetTimeBreaks(uint32_t* p) override { return put(p, engine_.TimeBreaks()); }

private:
    template <typename T>
    static HRESULT put(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    DischargeEngine engine_;
};

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_DischargeProto, u"FlowEstimator.DischargeProto.1", u"FlowEstimator.DischargeProto",
      u"DischargeProto Class", u"Free"},
     &velmora::com::FactoryOf<CDischargeProto>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &LIBID_FlowEstimator, u"FlowEstimator 1.0 Type Library")
