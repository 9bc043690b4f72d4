// CSectionDischargeEx: the section-by-section discharge behaviour. Station by station it
// accumulates the ensembles of a vertical with a section method, publishes one S_DISCHARGE_RESULT
// per ensemble, marks live ensembles with a station information block for recording, and follows
// a replay of recorded stations through the blocks, telling the section-by-section control where
// the replay stands.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "discharge/behaviours/flow_support.h"
#include "discharge/behaviours/section_method.h"
#include "discharge/behaviours/station_info.h"
#include "platform/com/module.h"

struct ISectionDischarge : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("3A7E9C15-2B4D-4F86-A1E3-5C9D0B6F7E28");

protected:
    ~ISectionDischarge() = default;
};

inline constexpr CLSID CLSID_SectionDischarge = velmora::com::Guid("8B2F6D40-1E3C-4A97-B5D8-2F7A9C0E4B16");

// Broadcast event ids the behaviour sends through the user-interface manager during a replay.
inline constexpr ULONG BROADCAST_SECTION_EDGE = 5007;
inline constexpr ULONG BROADCAST_SECTION_STATION = 5008;
inline constexpr ULONG BROADCAST_SECTION_UPDATED = 5009;

namespace velmora::discharge {

class CSectionDischargeEx final : public com::Object<CFlowBehavior, ISectionDischarge> {
public:
    static constexpr int kMaxCells = 256;
    // The wait before a deferred edge broadcast (on the default clock, which tests replace).
    static constexpr uint32_t kEdgeDeferralMs = 1000;

    CSectionDischargeEx();
    HRESULT FinalConstruct() override;

    // Execute is the base's: the table below (Methods).
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override { return S_OK; }

protected:
    std::optional<CMethodTable> Methods() const override;

private:
    // Execute's methods. "ProcessEnsemble" holds the behaviour's lock while it processes and
    // broadcasts after it has let go; the others hold it throughout.
    HRESULT onProcessEnsemble(const SMethodCall& call);
    HRESULT onInitializeControl(const SMethodCall& call);
    HRESULT onReCalcDischgWithNewWidth(const SMethodCall& call);
    HRESULT onChangeCompass(const SMethodCall& call);

    // What a processing call does after it has let go of the lock: broadcasts and the deferral wait.
    struct Action {
        bool wait;
        ULONG event;
    };

    void loadConfiguration(IUnknown* document);
    void resetStation(bool keepSettings);
    void createMethod();
    // The new messages of the subscription; the actions to take after the lock. A failure answers
    // the exception's result code (E_FAIL without one): the messages after it wait for the next call.
    HRESULT processEnsembles(std::vector<Action>& actions);
    void processMessage(const CMessage& message);
    // The ensemble's station block, the full one or else the short one (`full` says which); false
    // when it carries none.
    bool readStationBlock(::sSTATIONINFO& block, bool& full);
    // The ensemble's S_DISCHARGE_RESULT to the first publication.
    void publishResult(const EnsembleRecords& r, bool accepted);
    // The ensemble with the station's block added, to the second publication (the recording).
    void recordWithStationBlock(const EnsembleRecords& r);
    // What the recorded-station step found of an ensemble's place in the recording.
    struct RecordedStep {
        bool take = false;   // the ensemble begins a take (a list entry of its own)
        bool first = false;  // it opens the recording's first station (the first not rejected),
                             // which begins afresh whatever its ensemble number
    };
    // The recorded-station step for an ensemble that carries a block and lies `at` bytes into the
    // recording; the overrides it leaves for the depth used.
    RecordedStep recordedStation(uint32_t number, uint64_t at, const ::sSTATIONINFO& block, bool full,
                                 double& transducerDepth, double& bottomDepth);
    // The station-list entry whose take the recording holds at byte `at` (the last one that began
    // at or before it); nothing when the list does not say where its takes lie.
    std::optional<int32_t> entryAt(uint64_t at) const;
    bool accumulate(const SYSTEMTIME& time, uint32_t cells, double depthUsed, double boatEast, double boatNorth, double riverDepth,
                    double cellSize, const double* depths, const double* east, const double* north);
    void updateShoreAverage(double east, double north, double depth);
    double edgeDischarge(double q) const;
    void broadcast(ULONG event);

    com::ComPtr<IADCP_V1> codec_;
    com::ComPtr<ICodec> icodec_;

    // Configuration.
    float transducerDepth_ = 0.0f;
    float magneticVariation_ = 0.0f;
    float flowAngle_ = 0.0f;  // radians
    bool begLeft_ = true;
    bool edge_ = true;
    double begEdgeDistance_ = 0.0, endEdgeDistance_ = 0.0;
    double previousDistance_ = 0.0, nextDistance_ = 0.0, distance_ = 0.0;
    double width_ = 0.0;
    int32_t shorePings_ = 10;
    int32_t cutTop_ = 0, cutSideLobe_ = 0;
    double rightCoeff_ = 0.0, leftCoeff_ = 0.0;
    int32_t rightType_ = 0, leftType_ = 0;
    double edgeCoeff_ = 0.0;
    int32_t edgeShape_ = 0;
    int32_t selector_ = 0;
    double powerCoeff_ = 0.0;
    std::vector<::sSTATIONINFO> stations_;
    // Where each entry's take began in the recording (its BeginFilePtr), in list order; empty when
    // an entry lacks it, when they do not rise, or when the list was reordered by an inserted
    // station (whose replay copy lies in another order).
    std::vector<uint64_t> takeBegins_;
    int32_t stationIndex_ = 0;
    bool insertDetected_ = false, sectionInserted_ = false, compass_ = false;

    // Station accumulation.
    uint32_t lastNumber_ = 0, previousNumber_ = 0;
    uint32_t rejected_ = 0, methodEnsembles_ = 0, ensembles_ = 0, goodBins_ = 0;
    // The number of the station's first ensemble: those missing between it and the newest are the
    // station's lost ensembles (0: none taken yet).
    uint32_t firstNumber_ = 0;
    bool firstTimeTaken_ = false;
    SYSTEMTIME firstTime_{}, lastTime_{};
    std::array<uint8_t, kMaxCells> valid_{};
    int16_t lastGoodBin_ = 0;
    double widthInUse_ = 0.0, area_ = 0.0, discharge_ = 0.0, lastSpeed_ = -32768.0, meanVelocity_ = -32768.0;
    double meanDepth_ = 0.0, shoreEast_ = 0.0, shoreNorth_ = 0.0, depthSum_ = 0.0;
    struct ShoreSample {
        double east, north, depth;
    };
    std::deque<ShoreSample> shore_;
    std::unique_ptr<CSectionMethod> method_;

    // Station sequence of a replay.
    bool freshConfiguration_ = true;
    uint64_t recordedBytes_ = 0;  // bytes of the recording that the ensembles so far took up
    bool lastHadBlock_ = false;
    bool stationIsEdge_ = false;
    bool edgeDeferred_ = false;
    bool newStationPending_ = false;
    bool published_ = false;
};

}  // namespace velmora::discharge
