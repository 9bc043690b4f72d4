// The Playback page on the screen (offscreen): the page with its controls inside a tab view, over
// the fake owner of the model's tests, with the toolkit's texts, menus, icon and dialogs.
#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <cmath>
#include <memory>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/playback/playback_page.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"

namespace velmora::pages::test {

inline std::shared_ptr<ui::ResourceModule> PlaybackPageModule() {
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"PlaybackPageTests");
        AddPlaybackPageResources(*m);
        AddControlsResources(*m);
        AddDialogResources(*m);
        return m;
    }();
    return module;
}

// The page created in a tab view of a device size (in device pixels), shown, with metric units
// and averaging over one result.
struct PageRig {
    explicit PageRig(bool stationMode, QSize device = QSize(480, 640)) : page(stationMode, PageResources(PlaybackPageModule())) {
        owner.page = &page.Model();
        owner.clearsHistory = stationMode;
        page.m_pOwner = &owner;
        EXPECT_TRUE(page.Create(&tabView));
        tabView.show();
        const double ratio = tabView.devicePixelRatioF();
        const QSize size(std::lround(device.width() / ratio), std::lround(device.height() / ratio));
        tabView.resize(size);
        page.resize(size);
        Command(u"Change Units", sizeof(S_UNITS), PageData(&units));
        Command(u"SetAveraging", 0, 1);
        Settle();
        owner.calls.clear();
    }
    HRESULT Command(std::u16string_view name, uint32_t size = 0, PageValue data = 0) {
        return detail::PageCommandByName::Execute(page, name, size, data, 0, 0, &owner);
    }
    void Results(const std::vector<ResultSpec>& specs) {
        owner.results.clear();
        for (const ResultSpec& s : specs) owner.results.push_back(ResultBytes(s));
    }
    // What the owner does at the end of a replay the page started.
    void EndOfReplay() {
        page.Model().m_bReplayPending = true;
        Command(u"InitPlaybackControls");
        Settle();
    }
    // Serves the posted work (the page's refresh, the graph window's repaint).
    void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        page.Refresh();
    }

    S_UNITS units = MetricUnits();
    FakeOwner owner;
    QWidget tabView;
    CPlaybackPage page;
};

}  // namespace velmora::pages::test
