// The playback page's model: everything the page decides, with no widget in it.
//
// The page lets the operator pick a recorded raw data file, loads the measurement configuration
// saved with it into the owner's configuration document, has the owner replay the file through the
// playback port (the port, device and discharge behaviours recompute every ensemble), and when the
// owner reports the end of the replay ("InitPlaybackControls") reads the stored results once: one
// history row per replayed transect (moving-boat build), or the stations of a section-by-section
// measurement with their edges (section-by-section build). Then the ruler picks the result shown,
// as numbers or as a graph.
//
// One class serves both builds; m_bStationMode, fixed at construction, tells them apart. The model
// talks to its owner through IPageCommand and to its widget through IPlaybackView; it runs on the
// GUI thread (the widget posts page commands that come from elsewhere).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/foundation/page_commands.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/graph/graph_geometry.h"
#include "pages/toolkit/playback/playback_records.h"
#include "pages/toolkit/playback/station_list.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"

struct SCROLLINFO;

namespace velmora::pages {

// What the axis settings dialog shows and gives back, in display units.
struct AxisDialogFields {
    double m_dXMin = 0.0, m_dXMax = 0.0;
    std::u16string m_strXUnits;
    double m_dYTop = 0.0, m_dYBottom = 0.0;
    std::u16string m_strYUnits;
    double m_dZTop = 0.0, m_dZBottom = 0.0;
    std::u16string m_strZUnits;
    bool m_bAutoScale = true;
    bool m_bShowAutoScale = false;
};

// What the model needs of its widget.
class IPlaybackView {
public:
    // A message box over the page (or, with overPage false, with no parent); the answer.
    virtual int Message(std::u16string_view text, std::u16string_view caption, uint32_t type, bool overPage = true) = 0;
    // The File Open dialog: the chosen path, or nothing when it was cancelled.
    virtual std::optional<std::u16string> ChooseFile(std::u16string_view title, std::u16string_view filter,
                                                     std::u16string_view folder) = 0;
    // The axis settings dialog: true (and the fields as the operator left them) on OK.
    virtual bool EditAxes(AxisDialogFields& fields) = 0;
    // Work that touches nothing of the page and may take a while (reading or copying a file).
    virtual void RunBusy(const std::function<void()>& work) = 0;
    // The same, with how far it has got shown over the page (status, asked on the GUI thread while
    // it runs) and a Cancel button that calls cancel (on the GUI thread; none: no button).
    virtual void RunBusy(const std::function<void()>& work, const std::function<std::u16string()>& status,
                         const std::function<void()>& cancel) = 0;
    // The wait cursor on or off.
    virtual void SetWaitCursor(bool on) = 0;
    // The page's state changed: show it again (erase: the background too).
    virtual void Update(bool erase) = 0;

protected:
    ~IPlaybackView() = default;
};

// The scroll bar's state as the window system keeps it: the position stays within the range.
struct ScrollState {
    int32_t min = 0;
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    // The last position the thumb can reach.
    int32_t Last() const { return max - (page > 0 ? static_cast<int32_t>(page) - 1 : 0); }
    // The last result's position: the ruler's range runs one page beyond the results, so the thumb
    // can reach one position more.
    int32_t LastResult() const { return std::max(min, max - static_cast<int32_t>(page)); }
    void SetPos(int32_t value);
};

// One point of a graph series; -32768.0 in a value breaks its line.
struct GraphPoint {
    double x = 0.0, left = 0.0, right = 0.0;
    uint32_t band = 0xFFFFFFFF;  // no band
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};
// What a painter draws: the graph's settings, texts and series.
struct GraphPicture {
    int mode = eModeDigits;
    int kind = 1;               // 2: a right y axis too
    bool colorBand = false;
    std::vector<std::u16string> labels;  // title, x, left and (kind 2) right captions
    std::vector<GraphAxis> axes;         // x, left and (kind 2) right, as the graph takes them
    std::vector<std::u16string> legend;
    std::vector<GraphPoint> points;
};

// Where the graph window goes: over the frame, or over the whole page but a strip at the bottom.
struct GraphPlacement {
    bool visible = false;
    bool fullScreen = false;
};

inline constexpr char16_t kRawFileFilter[] = u"*r.000";

class CPlaybackModel {
public:
    // self is the page object the model speaks for: the sender of its commands.
    CPlaybackModel(bool stationMode, const PageResources& resources, IPlaybackView& view, const void* self);
    CPlaybackModel(const CPlaybackModel&) = delete;
    CPlaybackModel& operator=(const CPlaybackModel&) = delete;

    // --- Page commands -------------------------------------------------------------------------
    // The commands the page takes, registered typed on a table (the widget's, on the GUI thread)
    // to run on the model `model` gives.
    static void RegisterCommands(PageCommandTable& table, PageThread thread, std::function<CPlaybackModel&()> model);
    // Runs a page command on the caller's thread, as the page's table would.
    HRESULT Execute(const PageCall& call);

    void OnChangeUnits(std::span<const uint8_t> units);
    // lastEdge: the end of the replay closes the last edge (InitPlaybackControls' size 1).
    void OnInitPlaybackControls(uint32_t lastEdge);
    void OnClearScreen();
    void OnSetAveraging(intptr_t length);
    void OnChangeRuler(intptr_t position);

    // --- Set-up, menus, taps --------------------------------------------------------------------
    void OnInitDialog();
    void InitGraphSettings();
    void OnDigits();
    void OnVelMagnitude();
    void OnDischarge();
    void OnShipTrack();
    void OnFullScreen();
    // The popup's second item as it reads now: "Small Screen" while full screen, else "Full Screen".
    std::u16string GraphMenuItemText() const;
    GraphPlacement Placement() const;
    // A scroll notification: the code and the thumb position.
    void OnHScroll(int code, int thumb);
    // What a paint does before the graph is drawn: the ruler's result, the ship track's widening
    // and the captions in the current units.
    void OnPaint();

    // --- Values display -------------------------------------------------------------------------
    void ShowEnsembleValues(int index);
    void ClearScreen();
    void SetupGraph();
    // The boundaries of the section of a station at distance d: left-bank side, right-bank side.
    std::array<double, 2> GetSectionBounds(double d) const;
    // Of the samples of the station being replayed; -32768 when there is none (a mean of 0).
    double CoefficientOfVariation() const;

    // --- Loading --------------------------------------------------------------------------------
    void OnLoad();
    bool CheckRawFile(const std::u16string& path);
    enum class ConfigVerdict { kUsable, kIncomplete, kRefused };
    ConfigVerdict ReadConfiguration(const ConfigXml& config);
    bool CheckStations();
    bool BuildInsertFile();
    bool CreateInsertPBFile(std::vector<S_INSERT_STATION> stations, const std::u16string& copyPath);
    bool OpenPlaybackPort();

    // --- The processing run ---------------------------------------------------------------------
    bool InitPlaybackControls();
    // The edges' rows with their flags.
    std::pair<S_HISTORY_RECORD, uint32_t> ProcessBeginEdge(const S_DISCHARGE_RESULT& r, double cv, int number);
    std::pair<S_HISTORY_RECORD, uint32_t> ProcessEndEdge(const S_DISCHARGE_RESULT& r, int number);
    S_HISTORY_RECORD TransectRow(const S_DISCHARGE_RESULT& r, double maxSpeed, double maxDepth) const;

    // --- Graphs ---------------------------------------------------------------------------------
    void ScaleVelocityAxis();
    void ScaleDischargeAxis();
    void ScaleDepthAxis(bool velocity);
    // The graph kind and band of the mode shown, for the graph's layout before it is drawn.
    GraphPicture GraphFrame() const;
    // The graph of the mode shown, for a plot of that width in pixels.
    GraphPicture DrawGraph(int plotWidth);
    void WidenShipTrack();
    void OnChangeSettings();

    // --- State (named as the page's fields) -------------------------------------------------------
    IPageCommand* m_pOwner = nullptr;
    const bool m_bStationMode;
    std::unique_ptr<S_UNITS> m_pUnits;
    PageCommandTable m_commands;  // Execute's
    int m_nDisplayMode = eModeDigits;
    bool m_bFullScreen = false;
    double m_dVelocity = 0.0, m_dDischarge = 0.0, m_dDepth = 0.0, m_dDistance = 0.0;
    float m_fLeftEdgeDistance = 0.0f, m_fRightEdgeDistance = 0.0f, m_fSpacingDistance = 0.0f;
    uint32_t m_nStartEnsemble = 0, m_nEndEnsemble = 0;
    // The first ensemble of the loaded raw file, as its reader found it (the stored results may begin
    // later: the store keeps the newest of a long file). The completion box names it then.
    std::optional<uint32_t> m_fileFirstEnsemble;
    bool m_bRefreshCaptions = false;
    bool m_bRulerChanged = false;
    int m_nRuler = 0;
    std::vector<double> m_pdAverage;  // the averaging window; empty until "SetAveraging"
    int m_nAveraging = 0;
    bool m_bBeginLeftBank = true;
    bool m_bLeftEdgeFarther = false;
    int m_nStationCount = 0;
    bool m_bEndEdgeFlag = false;
    bool m_bLastEdgeDone = false;  // the configuration says the last edge was measured
    bool m_bFileShown = false;
    std::u16string m_strRawFile;
    std::u16string m_strConfigFile;
    bool m_bUseInsertFile = false;
    std::vector<S_INSERT_STATION> m_insertOrder;  // the stations of the insert-station copy, in order
    std::vector<S_STATION> m_pStationRecs;
    double m_dLastStationDepth = 0.0, m_dLastStationVelocity = 0.0, m_dLastStationCV = 0.0;
    std::vector<double> m_pdSamples;
    bool m_bLastStation = false;
    // The edge where the measurement began (0) and the other (1).
    float m_fEdgeDistance[2] = {};
    double m_dEdgeDepth[2] = {}, m_dEdgeVelCor[2] = {}, m_dEdgeFlowAngle[2] = {}, m_dEdgeSlopeCoeff[2] = {};
    int m_nEdgeType[2] = {};
    std::vector<std::u16string> m_ppszLegend;
    std::unique_ptr<S_GRAPH_AXES> m_pVelocityAxes, m_pDischargeAxes, m_pShipTrackAxes;
    std::u16string m_strCaptions[4];
    bool m_bVelocityAutoScale = true, m_bDischargeAutoScale = true, m_bShipTrackAutoScale = true;
    std::u16string m_strCoordinateSystem;
    // A replay was started and its results are not read yet.
    bool m_bReplayPending = false;

    // What the labels show.
    PlaybackText m_velocityText, m_dischargeText, m_depthText, m_distanceText;
    PlaybackText m_leftEdgeText, m_rightEdgeText, m_fileText, m_ensembleText;
    std::u16string m_groupCaptions[5];
    ScrollState m_scroll;
    // The File and Display buttons and the scroll bar take taps (not while a replay runs).
    bool m_bControlsEnabled = true;

    // The components the raw-file check creates.
    std::u16string m_readerProgId = u"RecordFiles.ADCPFile.1";
    std::u16string m_codecProgId = u"Dodar.ADCP_V1.2";

private:
    std::u16string String(uint32_t id) const { return m_resources.String(id); }
    double Factor(uint32_t unit) const;
    std::u16string Abbreviation(uint32_t unit) const;
    std::u16string WithUnit(uint32_t textId, uint32_t unit) const;
    void RenderCaptions();
    void RenderEdgeAndGroupCaptions();
    void SetValueTexts(bool factorFormats);
    void ShowEnsembleLine(uint32_t ensemble);

    template <typename Code>
    HRESULT Send(const CodeCommand<Code>& command, Code code, uint32_t other = 0, PageValue data1 = 0) {
        return SendCode(m_pOwner, command, code, m_pSelf, other, data1);
    }
    template <typename Payload, typename Data = int>
    HRESULT Send(const PageCommand<Payload>& command, uint32_t size1 = 0, Data data1 = 0, uint32_t size2 = 0) {
        return m_pOwner ? m_pOwner->Execute(command, size1, data1, size2, 0, m_pSelf) : E_FAIL;
    }
    template <typename Payload, typename Data = int>
    HRESULT Broadcast(const PageCommand<Payload>& command, uint32_t size = 0, Data data = 0) {
        return m_pOwner ? m_pOwner->Broadcast(command, size, data, m_pSelf) : E_FAIL;
    }
    uint32_t ResultCount() const;
    std::optional<S_DISCHARGE_RESULT> FetchResult(uint32_t index) const;
    ConfigXml OwnerConfig() const;

    void ClearReplayState();
    bool AdoptConfiguration(ConfigXml& scratch, bool& stop);
    void ReadCoordinateSystem(const ConfigXml& config, ConfigVerdict& verdict);

    void TransectPass();
    // Whether the discharge counted any ensemble of the replayed file: false when it gave no result
    // (no bottom track block) or its results count every ensemble as bad or lost (a bottom track
    // invalid throughout).
    bool TransectComputed() const;
    // The ensembles of the replayed file that the discharge never took (they went from its message
    // list first), as its last result counts them: 0 when it took every one.
    uint32_t MissedEnsembles() const;
    void StationPass();
    struct StationWalk;
    void EndStation(StationWalk& walk, const S_DISCHARGE_RESULT& r, const S_DISCHARGE_RESULT& d, bool last);
    void SendRow(const S_HISTORY_RECORD& row, uint32_t flag);
    S_HISTORY_RECORD SectionRow(const S_DISCHARGE_RESULT& r, int number) const;
    // A station's row from its record; a measured station's row takes the rest from its result.
    S_HISTORY_RECORD StationRow(const S_DISCHARGE_RESULT& r, const S_STATION& station, int number) const;
    S_HISTORY_RECORD MeasuredStationRow(const S_DISCHARGE_RESULT& r, const S_STATION& station, int number,
                                        double cv) const;
    std::pair<S_HISTORY_RECORD, uint32_t> AddEdge(int edge, const S_DISCHARGE_RESULT& r, double cv, int number);
    std::u16string MissingStations(const StationWalk& walk) const;
    void EndingSteps(const SCROLLINFO& ruler);
    void ShowCompletion();
    // "The page shows ensembles 722 to 1721; the file begins at ensemble 1." when the stored results
    // begin after the file's first ensemble; empty otherwise.
    std::u16string EnsemblesNotShown() const;

    void PlotTransect(GraphPicture& picture, int plotWidth);
    void PlotStations(GraphPicture& picture);

    const PageResources& m_resources;
    IPlaybackView& m_view;
    const void* const m_pSelf;
};

}  // namespace velmora::pages
