// How a control's tab view gets its pages: a table with one row per tab, in tab order. A row names
// the tab's caption and the page's dialog template by resource id and gives the function that
// builds the page. A page is a widget that is also an IPageCommand (the page base CTabPage is
// both); the factory builds it as a child of the tab window and hands it over with its owner
// pointer already set. The tab view owns the page widgets (they go with the tab window); the
// control reaches a page only through its IPageCommand and the roles below.
//
// Adding a page to a control is one row: the page's own factory in the control's table, in its
// tab's place (see pages/transect/module/transect_pages.cpp), and a call of the page's resource
// fill function where the deliverable fills its module.
//
// Threads: factories run on the GUI thread, at the start-up event. Page commands reach pages on
// any thread (pages/README.md says how a page copes); the roles' operations are called on the GUI
// thread, except the reads marked "any thread".
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/include/port.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_command.h"

namespace velmora::pages {

class CControlThreads;

// What a factory is given.
struct PageContext {
    IPageCommand* owner = nullptr;     // the control: the page's m_pOwner
    QWidget* parent = nullptr;         // the tab window
    const PageResources* resources = nullptr;
    uint32_t captionId = 0;            // the tab's caption
    uint32_t dialogId = 0;             // the page's dialog template
    uint32_t edition = 0;              // 0 moving-boat, 1 section-by-section
    CControlThreads* threads = nullptr;  // threads a page starts that the control must join
};

// Builds a page (a QWidget that is an IPageCommand) as a child of context.parent; null when the
// page cannot be made (the tab is then inserted without a window).
using PageFactory = std::function<QWidget*(const PageContext& context)>;

// One tab.
struct STabPageSpec {
    uint32_t captionId = 0;
    uint32_t dialogId = 0;
    PageFactory make;
    // A page that cannot be made is reported and left out instead of getting an empty tab (the
    // Compass page: "FAILED TO CREATE Compass TAB!!!!!").
    bool reportWhenMissing = false;
};

// --- Roles: what a control calls on particular pages directly ------------------------------------
// A page takes a role by deriving from it; the control finds it with dynamic_cast.

// The Setup page (tab 0).
class ISetupPageRole {
public:
    // Reloads a configuration file into the set-up document; false when it could not (the page
    // then forgets the path and sets SI units).
    virtual bool LoadLastXML(std::u16string_view path) = 0;
    // Reloads the configuration a replay put into the set-up document (the replayed raw data file's
    // copy), as LoadLastXML does, but leaves the path the next start reloads as it was.
    virtual bool LoadReplayedXML(std::u16string_view path) = 0;
    // The units choice (each broadcasts "Change Units").
    virtual void SetMetricUnits() = 0;
    virtual void SetEnglishUnits() = 0;
    // Any thread: 1 metric, 0 English; the remembered configuration path.
    virtual uint32_t SIUnits() const = 0;
    virtual std::u16string ConfigPath() const = 0;

protected:
    ~ISetupPageRole() = default;
};

// The Test and Compass pages: the instrument port, which they keep a reference to (may be null).
class IPortPageRole {
public:
    virtual void SetPort(IPort* port) = 0;

protected:
    ~IPortPageRole() = default;
};

// The DataCollection page: whether the configuration it last saw is the current one.
class IConfigurationCurrentRole {
public:
    virtual void SetConfigurationCurrent(bool current) = 0;

protected:
    ~IConfigurationCurrentRole() = default;
};

// The Playback page: the configuration file it loaded with its raw file (any thread; empty when
// none).
class IPlaybackPageRole {
public:
    virtual std::u16string ConfigPath() const = 0;

protected:
    ~IPlaybackPageRole() = default;
};

template <typename Role>
Role* PageRole(QWidget* page) {
    return dynamic_cast<Role*>(page);
}

}  // namespace velmora::pages
