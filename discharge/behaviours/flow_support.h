// Pieces both discharge behaviours share: the subscription cursor that drains an ensemble array,
// the decoded records of one ensemble, the reading of measurement settings, the base of the two
// behaviour classes (store, array names, lock) and their message boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discharge/behaviours/settings.h"
#include "framework/store/memory_manager.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/codec_types.h"
#include "link/codec/head_fields.h"
#include "managers/core/behavior_base.h"
#include "managers/core/publication.h"
#include "framework/configxml/config_xml.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/xml/xml.h"

namespace velmora::discharge {

// Drains a message array, list or queue, so that every message is taken exactly once.
//
// A list keeps only its newest messages and drops the oldest when full, so an index into it
// moves under the reader's feet. The cursor counts messages by the store's running identifier
// (messages added since the array was made) and is the list's reader (CMemoryManager::ReadAsReader),
// so that the list keeps what the cursor has not taken yet and says, with each message, which
// messages went before the cursor took them. A queue hands its front message over on every read.
class SubscriptionCursor {
public:
    // The outcome of one drain.
    struct Drain {
        uint32_t taken = 0;    // messages handed to the callback
        // Messages that went before they could be read: dropped from the front of the full list,
        // or emptied with it (the list emptied or made again under the cursor).
        uint32_t dropped = 0;
    };

    // Calls `process` with every message that arrived since the last drain, oldest first, up to
    // those present when the drain began. A message counts as taken before `process` runs, so an
    // exception from it leaves the message behind and the rest for the next drain.
    Drain DrainNew(CMemoryManager& store, const std::u16string& name, const std::function<void(const CMessage&)>& process);

    // Whether the array holds a message that no drain has taken yet.
    bool HasNew(CMemoryManager& store, const std::u16string& name) const;

    // Called when the array may have been emptied or re-created (a new measurement): a list made
    // again since the cursor last read it, or a restarted identifier count, starts the cursor again
    // from the oldest message held; what went with the old list is not this measurement's loss.
    // The cursor becomes the list's reader.
    void Resynchronise(CMemoryManager& store, const std::u16string& name);

    // Messages that went before the cursor took them (Drain::dropped), counted since the cursor
    // was last resynchronised (the measurement began); up to date before `process` sees the first
    // message after a gap.
    uint64_t Missed() const { return missed_; }

private:
    bool IsQueue(CMemoryManager& store, const std::u16string& name) const;
    void Missing(Drain& drain, ULONG count);
    ULONG consumed_ = 0;  // identifier of the last list message taken
    uint64_t missed_ = 0;
};

// The records of one decoded ensemble that the discharge behaviours use. Velocities are never
// beam velocities: those of an ensemble in beam coordinates are turned into instrument coordinates,
// the water's per cell and the boat's from the bottom track, through the head's own transformation
// where the ensemble records it (an ideal head's otherwise). Nor are they velocities across a tilted
// head: those in instrument coordinates (beam ones once turned) are levelled with the ensemble's own
// pitch and roll, so that they are what the instrument records in ship coordinates.
struct EnsembleRecords {
    uint32_t number = 0;
    SEnsembleTime clock{};
    uint16_t cellLengthCm = 0;   // velocity record
    uint16_t cells = 0;
    uint16_t firstCellTopCm = 0;
    VelocityFrame frame = VelocityFrame::kInstrument;  // as recorded; kBeam, kInstrument: levelled
    std::vector<double> east;    // m/s, -32.768 bad
    std::vector<double> north;
    sDEPLOYMENTINFO deployment{};
    sBOTTOMTRACK bottomTrack{};
    sCONFIGINFO config{};
};

// Fetches the velocity, deployment, bottom-track, configuration and fixed-leader records (and the
// instrument record's pitch and roll for velocities to level) of the ensemble last given to the
// codec, freeing every allocation of the codec. The failing result when a record is not delivered.
HRESULT FetchRecords(IADCP_V1& codec, EnsembleRecords& out);

// With the compass in use: turns the water velocities of the ensemble and the boat's velocity
// (boatEast, boatNorth) to the earth, with the magnetic variation of the settings (degrees).
// Velocities across the ship (beam and instrument velocities are such once fetched and levelled) are
// turned by the magnetic variation less the ensemble's heading. Velocities the instrument turned to the earth
// itself, with its own heading, are not turned by the heading again: only by what the magnetic
// variation differs from the heading bias the instrument applied (its fixed leader says which),
// and not at all when the two agree to the instrument's hundredth of a degree.
void TurnByCompass(EnsembleRecords& r, float magneticVariation, double& boatEast, double& boatNorth);

// SYSTEMTIME of an ensemble clock: the two-digit year as it is, day of week 0, hundredths x 10 ms.
SYSTEMTIME EnsembleTime(const SEnsembleTime& clock);

// The bottom-track mean range lowered to the smallest non-zero beam range.
double ShortestRange(const sBOTTOMTRACK& bt);

// The IBehavior part both discharge behaviours share: the message store from the application
// manager, the subscription and publication names given by SendEvent, and one lock that keeps
// the task thread's calls and the pages' direct calls apart.
class CFlowBehavior : public CBehaviorBase {
public:
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT GetModule(ULONG* phModule) override;
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override;

protected:
    // Code 21 names the subscription; code 22 the publication `number` (0 or 1). The name is the
    // text in pData, at most *iIntData characters. False for other codes or unusable arguments.
    bool StoreArrayName(int number, const int* iIntData, const BYTE* pData, ULONG ulFlags);
    // Error 1001 for messages of the subscription that went before the behaviour took them (a
    // drain's Drain::dropped): its figures leave them out. Nothing for none.
    void ReportMissed(uint32_t dropped);
    // Adds a copy of `bytes` to the named array (CPublication: a queue takes no more than its
    // maximum); error 1000 when the store refuses it.
    bool Publish(const std::u16string& array, const void* bytes, size_t size, ULONG time, IUnknown* sender);
    // What the behaviours would show the operator in a message box: nothing is shown on screen (a
    // behaviour runs on a task thread); the text goes to the standard error.
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption);

    CMemoryManager* store_ = nullptr;
    std::u16string subscription_;
    std::u16string publication_[2];
    CPublication publications_[2];  // the hand-over to each publication
    SubscriptionCursor cursor_;
    // Held for every Execute and list operation; never while broadcasting or waiting.
    std::recursive_mutex lock_;
};

}  // namespace velmora::discharge
