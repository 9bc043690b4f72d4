// The playback page as a tab of the user-interface controls: the page with the playback role the
// controls call, and the factory their page tables name.
#pragma once

#include "pages/toolkit/playback/playback_page.h"
#include "pages/toolkit/page/page_table.h"

namespace velmora::pages {

// CPlaybackPage answering the controls' question for the configuration file it loaded with its raw
// file. The model keeps that path on the GUI thread, and both controls ask there.
class CPlaybackTabPage final : public CPlaybackPage, public IPlaybackPageRole {
public:
    using CPlaybackPage::CPlaybackPage;

    std::u16string ConfigPath() const override;
};

// Builds the Playback page as a child of the tab window, its owner set: the section-by-section
// page for edition 1, the moving-boat page otherwise; null when it cannot be made.
QWidget* MakePlaybackPage(const PageContext& context);

}  // namespace velmora::pages
