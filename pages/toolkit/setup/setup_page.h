// CSetupPage: the Setup tab of the moving-boat control (template 6105). The operator loads a
// measurement configuration, loads the factory default, changes the instrument settings and saves
// the configuration under a new name ("Configuration File" button), chooses SI or English units
// ("Units") and whether the instrument's compass is used ("Compass"). The page shows the cell
// size, transducer depth, cell count and maximum depth, the file in use and the free space.
//
// What it decides is CSetupModel's (setup_model.h) and the units choice CUnitsChoice's; the page
// runs the file dialogs and the Change Settings dialog and shows the result. The control reaches
// it through ISetupPageRole (the reload at start-up, the units, the SI flag and the path it keeps
// for the next start). Page commands: "IsStorageCardAvailable", "SetStorageCardPath",
// "SetProductVersion".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/page/page_table.h"
#include "pages/toolkit/setup/setup_model.h"
#include "pages/toolkit/units/units.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CStatusIndicator;
class QGroupBox;

namespace velmora::pages {

// Controls of the page.
namespace setup_page {
inline constexpr uint32_t kDialog = 6105;
inline constexpr uint32_t kIdcConfigurationFile = 6204;
inline constexpr uint32_t kIdcUnits = 6202;
inline constexpr uint32_t kIdcCompass = 6871;
inline constexpr uint32_t kIdcIndicator = 6212;
inline constexpr uint32_t kIdcFileLabel = 6213;
inline constexpr uint32_t kIdcUnitsCaption = 6209;
inline constexpr uint32_t kIdcRemainingSpace = 6215;
inline constexpr uint32_t kIdcRemainingLabel = 6229;
inline constexpr uint32_t kIdcUnitsCurrent = 6230;
inline constexpr uint32_t kIdcCompassCurrent = 6872;
inline constexpr uint32_t kIdcCompassState = 6873;
inline constexpr uint32_t kIdcCellSize = 6216;
inline constexpr uint32_t kIdcTransducerDepth = 6217;
inline constexpr uint32_t kIdcCells = 6218;
inline constexpr uint32_t kIdcMaxDepth = 6220;
inline constexpr uint32_t kIdcCellSizeGroup = 6225;
inline constexpr uint32_t kIdcTransducerDepthGroup = 6226;
inline constexpr uint32_t kIdcCellsGroup = 6227;
inline constexpr uint32_t kIdcMaxDepthGroup = 6228;
inline constexpr uint32_t kIndicatorBitmap = 6208;
}  // namespace setup_page

class CSetupPage : public CTabPage, public ISetupPageRole {
    Q_OBJECT

public:
    // wizardMenuOnly: the section-by-section build (its menu holds only the site wizard).
    CSetupPage(PageResources resources, bool wizardMenuOnly, QWidget* parent = nullptr);
    ~CSetupPage() override;

    // --- ISetupPageRole ---
    bool LoadLastXML(std::u16string_view path) override;
    bool LoadReplayedXML(std::u16string_view path) override;
    void SetMetricUnits() override;
    void SetEnglishUnits() override;
    uint32_t SIUnits() const override { return m_units.SIUnits(); }
    // The configuration the next start reloads: the last one loaded or saved.
    std::u16string ConfigPath() const override { return m_model.LastConfigPath(); }

    // --- The menu commands (GUI thread) ---
    void OnCommand(uint32_t command);
    void LoadXML();
    void LoadFactoryDefaults();
    void OnChangeSettings();
    void OnSaveAs();

    const CSetupModel& Model() const { return m_model; }
    S_UNITS Units() const { return m_units.Units(); }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    // A menu command of the section-by-section build (the site wizard).
    virtual void OnEditionCommand(uint32_t command) {}
    CSetupModel& EditModel() { return m_model; }
    const PageResources& Resources() const { return m_resources; }
    // The file label, the lamp, the menu, the compass state, the units and the free space.
    void ShowState();

private:
    bool Reload(std::u16string_view path, NextStart nextStart);
    // The value boxes and their captions; current: the repaint's formats.
    void ShowValues(bool current);
    void ShowSetupMenu();
    void SetText(CLabelCtrl* label, std::u16string_view text, uint32_t color = 0);

    PageResources m_resources;
    CSetupModel m_model;
    CUnitsChoice m_units;
    ui::DialogLayout m_layout;

    CIconButton* m_btnFile = nullptr;
    CIconButton* m_btnUnits = nullptr;
    CIconButton* m_btnCompass = nullptr;
    CStatusIndicator* m_indicator = nullptr;
    std::array<CLabelCtrl*, 4> m_values{};
    std::array<QGroupBox*, 4> m_groups{};
    CLabelCtrl* m_fileLabel = nullptr;
    CLabelCtrl* m_unitsCaption = nullptr;
    CLabelCtrl* m_remainingSpace = nullptr;
    CLabelCtrl* m_compassState = nullptr;
};

// The tab's factory: the moving-boat Setup page as a child of the tab window, its owner set.
QWidget* MakeSetupPage(const PageContext& context);

}  // namespace velmora::pages
