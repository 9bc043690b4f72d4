// CVelmoraTabCtrl: the moving-boat control, "TransectPages.VelmoraTabCtrl.1". It is the control
// core (pages/toolkit/tab_control) with the moving-boat edition: the seven pages of
// transect_pages.cpp, the moving-boat "SetTabStatus" codes, the reception watchdog with its edge
// phases and the deliverable's resources.
#pragma once

#include <memory>

#include "pages/toolkit/tab_control/control_core.h"

namespace velmora::pages {

inline constexpr char16_t kVelmoraTabCtrlProgId[] = u"TransectPages.VelmoraTabCtrl.1";
inline constexpr CLSID CLSID_VelmoraTabCtrl = com::Guid("872E0119-6D88-418A-8CD5-ABCA2CFF33CB");

// The empty custom interface of the control.
struct IVelmoraTabCtrl : IUnknown {
    static constexpr IID kIID = com::Guid("E16F92D9-EE78-45A6-B3BE-0EEF9483B77A");

protected:
    ~IVelmoraTabCtrl() = default;
};

// The moving-boat pages in tab order (transect_pages.cpp).
std::span<const STabPageSpec> TransectPageTable();

// The deliverable's resource module "TransectPages", filled on first use (transect_resources.cpp).
std::shared_ptr<ui::ResourceModule> TransectResources();
// Its texts and images into a module (the language module takes the images).
void FillTransectResources(ui::ResourceModule& module);
void LoadTransectImages(ui::ResourceModule& module);

// The moving-boat edition; `pages` replaces the page table (tests).
SControlEdition TransectEdition(std::span<const STabPageSpec> pages = TransectPageTable());
// The services of the running program: the real clock, the operator's language table beside the
// program.
SControlServices TransectServices();

class CVelmoraTabCtrl : public CTabCtrlCore {
public:
    CVelmoraTabCtrl() : CVelmoraTabCtrl(TransectEdition(), TransectServices()) {}
    CVelmoraTabCtrl(SControlEdition edition, SControlServices services)
        : CTabCtrlCore(std::move(edition), std::move(services)) {}

protected:
    void* QueryOther(REFIID riid) override;
};

}  // namespace velmora::pages
