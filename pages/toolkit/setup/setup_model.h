// The Setup page without its window: which measurement configuration is loaded and where its data
// go, what the value boxes show, and what the page tells the other pages when a configuration is
// loaded, saved or changed.
//
// The model acts on the owner's configuration document and talks to the owner through its
// IPageCommand; it asks the operator through message boxes and the storage question it is given,
// and leaves the file dialogs to its window, which hands it the path the operator chose. GUI
// thread, except the reads the owner control makes for its configuration record (SIUnits and
// LastConfigPath), which may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/setup/change_settings_model.h"
#include "pages/toolkit/setup/setup_settings.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages {

// The label that names the configuration file: "<No File Loaded...>" in black until a file is
// loaded, then the path (shortened to fit) or "Factory Defaults Loaded" in blue.
struct SFileLabel {
    std::u16string text;
    bool loaded = false;  // blue
    bool path = false;    // a path, shortened in the middle to fit
};

// The four value boxes and their group captions.
struct SSetupValues {
    std::u16string cellSize, transducerDepth, cells, maxDepth;
    std::u16string cellSizeCaption, transducerDepthCaption, cellsCaption, maxDepthCaption;
};

// What a reload does to the path the next start reloads: it becomes the file reloaded, or stays.
enum class NextStart { kThisFile, kUnchanged };

class CSetupModel {
public:
    // CheckPersistentStorage: asks, for a path on a store that does not keep its data, whether
    // to go on; non-zero to go on.
    using StorageCheck = std::function<int(std::u16string_view path)>;

    CSetupModel(PageResources resources, bool wizardMenuOnly);

    // The owner, the page as the sender of its commands, and the window that owns its message boxes.
    void SetOwner(IPageCommand* owner, const void* sender, Handle32 window);
    void SetStorageCheck(StorageCheck check) { m_storageCheck = std::move(check); }
    // What the window runs to show the file's name and the settings in use: before the other pages
    // are told of a configuration loaded, saved, reloaded or changed (which may take a while: they
    // talk to the instrument), so that the page shows them at once.
    void SetShowHook(std::function<void()> show) { m_show = std::move(show); }

    // --- Page commands ---
    void SetStorageCardAvailable(uint32_t available) { m_storageCard = available; }
    void SetStorageCardPath(std::u16string_view path) { m_storageCardPath = path; }
    void SetProductVersion(std::u16string_view version) { m_productVersion = version; }

    // --- Menu commands; each answers whether it changed the configuration ---
    // Load... with the path the operator chose.
    bool LoadXML(std::u16string_view path);
    // The reload of a known path (start-up, "LoadLastXML"): 1 when loaded; on failure no message
    // and both paths are cleared (the control then takes SI units). A replay's reload leaves the
    // path the next start reloads as it was (NextStart::kUnchanged), loaded or not.
    int LoadLastXML(std::u16string_view path, NextStart nextStart = NextStart::kThisFile);
    // Factory Default from the setup file (nothing without one).
    bool LoadFactoryDefaults(std::optional<std::u16string> setupPath);
    // Save As: the name the dialog proposes, then the chosen path.
    std::u16string SaveAsProposal() const;
    bool OnSaveAs(std::u16string_view chosen);
    // Change Settings: the dialog's fields (nothing while the units are not set), then the
    // accepted ones.
    std::optional<SChangeSettingsFields> ChangeSettingsFields(const S_UNITS& units);
    void OnChangeSettings(const SChangeSettingsFields& accepted, bool lowNoise, const S_UNITS& units);
    // Compass "Use" or "Ignore".
    void OnCompass(bool use);

    // The section-by-section build's part of a reload: called with the document after the reload of a
    // known path succeeded, before the other pages are told the new settings.
    using ReloadHook = std::function<void(ConfigXml& config)>;
    void SetReloadHook(ReloadHook hook) { m_reloadHook = std::move(hook); }
    // An accepted site wizard: its configuration, saved at `path`, is read as after a load; then,
    // once the page has handed the site record on, the other pages are told the new settings.
    void TakeWizardConfiguration(std::u16string_view path);
    void AnnounceWizardConfiguration() const;
    // The owner's configuration document (none without an owner).
    ConfigXml Document() const;
    // Whether the document holds the configuration a replay put there (the replayed raw data file's
    // copy, reloaded with NextStart::kUnchanged), from that reload to the next load, save or site
    // wizard: a measurement's configuration, not the one the next start loads.
    bool ReplayInUse() const { return m_replayInUse; }

    // Reads the settings of the loaded configuration and derives the recording names: the prefix
    // from the file name (a measurement's configuration copy gives back that measurement's prefix
    // and number), the data folder (made when missing) and the next free transect number.
    // False when it stopped on the way (storage declined, folder not made).
    bool ReadSettingsFromXml(ConfigXml& config, std::u16string_view path);

    // --- What the window shows ---
    const SSetupSettings& Settings() const { return m_settings; }
    bool LowNoise() const { return m_lowNoise; }
    const SSetupLimits& Limits() const { return m_limits; }
    bool WizardMenuOnly() const { return m_wizardMenuOnly; }
    // Change Settings and Save As are offered once a configuration is loaded or saved.
    bool ConfigurationLoaded() const { return m_loaded; }
    // The status lamp's row: 0 no configuration, 1 loaded.
    int StatusImage() const { return m_loaded ? 1 : 0; }
    const SFileLabel& FileLabel() const { return m_fileLabel; }
    const std::u16string& CompassText() const { return m_compassText; }
    // The value boxes: `current` gives the depths with two decimals in other units than metres
    // (the current-settings repaint); otherwise with three.
    SSetupValues Values(const S_UNITS& units, bool current) const;
    // "%.2lf MB" of the free space where the configuration lives (the device root without one);
    // nothing when it cannot be had.
    std::optional<std::u16string> RemainingSpace() const;
    // The remembered configuration path (the file dialogs start there).
    std::u16string ConfigPath() const;
    // The path the control keeps for the next start: the last configuration loaded or saved,
    // empty after a failed reload.
    std::u16string LastConfigPath() const;
    // Whether the current-settings box is to be drawn again; TakeRefresh clears it.
    bool TakeRefresh() { return std::exchange(m_refresh, false); }

private:
    bool Loaded(ConfigXml& config, std::u16string_view path, bool fromDialog,
                NextStart nextStart = NextStart::kThisFile);
    std::optional<std::u16string> DataFolder();
    bool MakeFolder(std::u16string_view folder);
    int Ask(std::u16string_view text, uint32_t captionId, uint32_t type) const;
    void Tell(std::u16string_view text, uint32_t captionId, uint32_t type) const;
    template <typename Payload, typename Data = int>
    void Broadcast(const PageCommand<Payload>& command, uint32_t size = 0, Data data = 0) const {
        if (m_pOwner) m_pOwner->Broadcast(command, size, data, m_sender);
    }
    template <typename Payload, typename Data = int>
    void Execute(const PageCommand<Payload>& command, uint32_t size1 = 0, Data data1 = 0) const {
        if (m_pOwner) m_pOwner->Execute(command, size1, data1, 0, 0, m_sender);
    }
    void BroadcastFolder(std::u16string_view folder) const;
    void TellSettingsChanged(bool withDepth) const;
    void SetConfigPath(std::u16string path);
    void SetLastConfigPath(std::u16string path);

    PageResources m_resources;
    PageResources m_folderCaptions;
    const bool m_wizardMenuOnly;
    IPageCommand* m_pOwner = nullptr;
    const void* m_sender = nullptr;
    Handle32 m_window = 0;
    StorageCheck m_storageCheck;
    std::function<void()> m_show;
    bool m_askStorage = false;  // the data folder is being chosen with Load...
    ReloadHook m_reloadHook;

    SSetupSettings m_settings;
    bool m_lowNoise = false;
    SSetupLimits m_limits;
    bool m_loaded = false;
    bool m_replayInUse = false;
    bool m_refresh = false;
    SFileLabel m_fileLabel;
    std::u16string m_compassText;
    uint32_t m_storageCard = 0;
    std::u16string m_storageCardPath;
    std::u16string m_productVersion;

    mutable std::mutex m_pathLock;  // the two paths are read by the control from any thread
    std::u16string m_szConfigPath;
    std::u16string m_lastConfigPath;
};

// The prefix of data-file names that a configuration file's name gives: the name without its
// extension, cut after its last "_" when that is not its first character ("River_003w.xml" gives
// "River_", "Bridge.xml" "Bridge", "_x.xml" "_x").
std::u16string PrefixOfConfigName(std::u16string_view path);

}  // namespace velmora::pages
