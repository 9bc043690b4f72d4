// CTabViewCtrl: the section-by-section control, "StationPages.TabViewCtrl.1". It is the control
// core both controls share (pages/toolkit/tab_control) with the section-by-section edition: its seven
// pages (a Measurement and a Summary page in place of DataCollection and History), its
// "SetTabStatus" codes (no code 3), a watchdog without edges that never asks, and what differs in
// its commands and events: the replay of a measurement file followed to its end, the measurement
// aborted from the menu, the history rows and the previous station's width recalculated.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "pages/station/control/station_replay_end.h"
#include "pages/toolkit/tab_control/control_core.h"

namespace velmora::pages::station {

inline constexpr char16_t kTabViewCtrlProgId[] = u"StationPages.TabViewCtrl.1";
inline constexpr CLSID CLSID_TabViewCtrl = com::Guid("3B0F2F64-1A0E-4C5B-9E1D-6F2E7A9C4D21");

// The empty custom interface of the control.
struct ITabViewCtrl : IUnknown {
    static constexpr IID kIID = com::Guid("0C7D5E3A-8B41-4F27-A6D2-5E9B1C3F7A80");

protected:
    ~ITabViewCtrl() = default;
};

// The tabs of this control that differ from the moving-boat control's.
inline constexpr int kMeasurementTab = kDataTab;
inline constexpr int kSummaryTab = kHistoryTab;

// The section-by-section pages in tab order (station_pages.cpp).
std::span<const STabPageSpec> StationPageTable();

// The deliverable's resource module "StationPages", filled on first use (station_resources.cpp).
std::shared_ptr<ui::ResourceModule> StationResources();
void FillStationResources(ui::ResourceModule& module);
// The toolkit's and the shared control's ids (the moving-boat deliverable's, 61xx to 69xx) that
// this deliverable keeps under ids of its own (51xx to 59xx).
std::map<uint32_t, uint32_t> StationIds();
void LoadStationImages(ui::ResourceModule& module);
// The shared pages' texts and menus as this deliverable shows them (station_variants.cpp), and
// the few of them that differ from the moving-boat deliverable's.
void AddStationVariantResources(ui::ResourceModule& module);
void AddStationVariantTexts(ui::ResourceModule& module);

// The section-by-section edition; `pages` replaces the page table (tests).
SControlEdition StationEdition(std::span<const STabPageSpec> pages = StationPageTable());
// The services of the running program.
SControlServices StationServices();

class CTabViewCtrl : public CTabCtrlCore {
public:
    CTabViewCtrl() : CTabViewCtrl(StationEdition(), StationServices()) {}
    CTabViewCtrl(SControlEdition edition, SControlServices services);
    ~CTabViewCtrl() override;

    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT UnInitialize() override;
    // The behaviour's Execute and the page commands by their declarations (by name: below).
    using CTabCtrlCore::Execute;
    using IPageCommand::Broadcast;
    using IPageCommand::Execute;
    // The time stamp of the newest message of the result array.
    HRESULT GetLastMessage(uint32_t* timeStamp) override;

    // The replay's follower (GUI thread; null before the control's window exists).
    CStationReplayEnd* ReplayEnd() const { return m_pReplay.get(); }

protected:
    // The page commands by name (the pages reach them through detail::PageCommandByName): this
    // control's own first (they replace the core's of the same name).
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override;
    void* QueryOther(REFIID riid) override;
    // A note of the instrument exchange: into the measurement the Measurement page keeps.
    void AddNote(std::u16string_view text) override;
    // The number of the measurement the Measurement page keeps (its notes' measurement).
    int32_t NoteMeasurementNumber() override;

private:
    // Fills this control's own command table. The control keeps it apart from the core's, as the
    // core's constructor runs before this control exists.
    void RegisterStationCommands();
    // Runs `work` on the replay follower on the GUI thread, in the order the events come.
    void OnReplay(std::function<void(CStationReplayEnd&)> work);

    PageCommandTable m_stationCommands;
    std::set<std::u16string, std::less<>> m_stationCommandNames;
    std::unique_ptr<CStationReplayEnd> m_pReplay;  // GUI thread
};

}  // namespace velmora::pages::station
