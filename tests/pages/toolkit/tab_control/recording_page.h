// A page for the control's tests: it takes every role, answers every command with 0 and writes
// down all it was told, in one log shared by the pages of a control ("2:SetAveraging 4",
// "0:LoadLastXML \x\y.xml", ...). Its Setup role sets units as the Setup page does (CUnitsChoice).
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/toolkit/tab_control/page_table.h"
#include "pages/toolkit/units/units.h"

namespace velmora::pages::test {

class PageLog {
public:
    void Add(std::string line);
    std::vector<std::string> Lines() const;
    // The lines that begin with a prefix ("3:" for the History page's).
    std::vector<std::string> Of(const std::string& prefix) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct RecordingPageSettings {
    bool reloadSucceeds = true;            // ISetupPageRole::LoadLastXML and LoadReplayedXML
    std::u16string playbackConfigPath;     // IPlaybackPageRole::ConfigPath
    std::u16string setupConfigPath = u"\\My Documents\\River_003w.xml";
    // Runs in ISetupPageRole::LoadLastXML (and LoadReplayedXML) with the page's owner (what the
    // Setup page's reload sets off in the other pages).
    std::function<void(IPageCommand* owner)> onReload;
};

class RecordingPage : public QWidget,
                      public IPageCommand,
                      public ISetupPageRole,
                      public IPortPageRole,
                      public IConfigurationCurrentRole,
                      public IPlaybackPageRole {
public:
    RecordingPage(const PageContext& context, int tab, PageLog& log, const RecordingPageSettings& settings);

    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override;
    HRESULT GetSetupXMLDoc(IUnknown** document) override;
    HRESULT GetMessageCount(uint32_t* count) override;
    HRESULT GetLastMessage(uint32_t* timeStamp) override;
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) override;

    bool LoadLastXML(std::u16string_view path) override;
    bool LoadReplayedXML(std::u16string_view path) override;
    void SetMetricUnits() override;
    void SetEnglishUnits() override;
    uint32_t SIUnits() const override { return units_.SIUnits(); }
    std::u16string ConfigPath() const override;
    void SetPort(IPort* port) override;
    void SetConfigurationCurrent(bool current) override;

    IPageCommand* Owner() const { return owner_; }
    // What the last "UpdatePage" carried: the result's and the raw message's sizes (0: none).
    std::pair<uint32_t, uint32_t> LastUpdate() const { return {lastResult_.load(), lastRaw_.load()}; }

private:
    void Log(const std::string& line);
    int tab_;
    PageLog& log_;
    RecordingPageSettings settings_;
    IPageCommand* owner_;
    CUnitsChoice units_;
    std::atomic<uint32_t> lastResult_{0}, lastRaw_{0};
};

// A page table of seven recording pages (captions and dialogs of the moving-boat control).
std::vector<STabPageSpec> RecordingPages(PageLog& log, const RecordingPageSettings& settings = {});

}  // namespace velmora::pages::test
