/*
 * Turns commands and role calls into text lines in a log that several pages share, each line led
 * by the page's tab number. A test starts at RecordingPages, which swaps the factory in each entry
 * of the moving-boat page table. The pages made that way write through Log into the one PageLog,
 * whose mutex lets threads add and read lines at once. Reloads also run the test's hook with the
 * page's owner and return the result set in the settings.
 */
#include "tests/pages/toolkit/tab_control/recording_page.h"

#include "framework/store/message.h"
#include "pages/transect/module/transect_control.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"

namespace velmora::pages::test {

void PageLog::Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> PageLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> PageLog::Of(const std::string& prefix) const {
    std::vector<std::string> out;
    // Lines() takes the lock and returns a copy, so this function must not hold mutex_ itself: a
    // std::mutex cannot be locked twice by one thread.
    for (const auto& line : Lines())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

void PageLog::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

RecordingPage::RecordingPage(const PageContext& context, int tab, PageLog& log, const RecordingPageSettings& settings)
    : QWidget(context.parent), tab_(tab), log_(log), settings_(settings), owner_(context.owner),
      units_(*context.resources) {}

void RecordingPage::Log(const std::string& line) { log_.Add(std::to_string(tab_) + ":" + line); }

HRESULT RecordingPage::Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t, PageValue data2,
                               const void*) {
    // Both values are pointers to messages here, and a null one is noted as size 0.
    if (name == u"UpdatePage") {
        const auto* result = PagePointer<const CMessage>(data1);
        const auto* raw = PagePointer<const CMessage>(data2);
        lastResult_ = result ? result->m_ulSize : 0;
        lastRaw_ = raw ? raw->m_ulSize : 0;
    }
    std::string line = text::ToUtf8(name);
    // A zero size is left out. On tab 2, SetAveraging with size 4 and value 1 gives
    // "2:SetAveraging 4 =1".
    if (size1) line += " " + std::to_string(size1);
    // For these names data1 is logged as a number, while the names below use it as a pointer to
    // text.
    if (name == u"SetAveraging" || name == u"IsStorageCardAvailable" || name == u"EnablePlaybackCtrls")
        line += " =" + std::to_string(data1);
    if ((name == u"SetProductVersion" || name == u"SetStorageCardPath") && data1)
        line += " " + text::ToUtf8(text::View(PagePointer<const char16_t>(data1)));
    if (name == u"RawFileWriteFailed" && data1)
        line += " " + text::ToUtf8(text::View(PagePointer<const char16_t>(data1))) + " =" + std::to_string(data2);
    Log(line);
    return S_OK;
}

HRESULT RecordingPage::GetSetupXMLDoc(IUnknown** document) {
    if (document) *document = nullptr;
    return E_FAIL;
}
HRESULT RecordingPage::GetMessageCount(uint32_t* count) {
    if (count) *count = 0;
    return E_FAIL;
}
HRESULT RecordingPage::GetLastMessage(uint32_t* timeStamp) {
    if (timeStamp) *timeStamp = 0;
    return E_FAIL;
}
HRESULT RecordingPage::GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) {
    if (size) *size = 0;
    if (data) *data = nullptr;
    return E_FAIL;
}

bool RecordingPage::LoadLastXML(std::u16string_view path) {
    Log("LoadLastXML " + text::ToUtf8(path));
    // Runs after the reload's own line is logged, so lines the hook causes in other pages follow
    // it.
    if (settings_.onReload) settings_.onReload(owner_);
    return settings_.reloadSucceeds;
}
bool RecordingPage::LoadReplayedXML(std::u16string_view path) {
    Log("LoadReplayedXML " + text::ToUtf8(path));
    if (settings_.onReload) settings_.onReload(owner_);
    return settings_.reloadSucceeds;
}
void RecordingPage::SetMetricUnits() {
    Log("SetMetricUnits");
    units_.SetMetricUnits(owner_, static_cast<IPageCommand*>(this));
}
void RecordingPage::SetEnglishUnits() {
    Log("SetEnglishUnits");
    units_.SetEnglishUnits(owner_, static_cast<IPageCommand*>(this));
}
std::u16string RecordingPage::ConfigPath() const {
    return tab_ == kPlaybackTab ? settings_.playbackConfigPath : settings_.setupConfigPath;
}
void RecordingPage::SetPort(IPort* port) { Log(port ? "SetPort port" : "SetPort none"); }
void RecordingPage::SetConfigurationCurrent(bool current) { Log(current ? "ConfigurationCurrent 1" : "ConfigurationCurrent 0"); }

std::vector<STabPageSpec> RecordingPages(PageLog& log, const RecordingPageSettings& settings) {
    // A copy, so the real table keeps its own factories.
    std::vector<STabPageSpec> pages(TransectPageTable().begin(), TransectPageTable().end());
    for (size_t tab = 0; tab < pages.size(); ++tab) {
        // The log is held by reference and must outlive the pages. The settings are copied,
        // because the default argument is a temporary that ends with the call.
        pages[tab].make = [&log, settings, tab](const PageContext& context) -> QWidget* {
            return new RecordingPage(context, static_cast<int>(tab), log, settings);  // owned by the tab window
        };
    }
    return pages;
}

}  // namespace velmora::pages::test
