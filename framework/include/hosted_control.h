// What a user-interface control must offer to be hosted by the user-interface manager, beside
// its IBehavior: it builds its window inside the host window the manager made for it and hands
// over its top widget, and it takes the merged menu and toolbar commands addressed to it.
#pragma once

#include <cstdint>

#include "platform/com/com.h"

class QWidget;

struct IHostedControl : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("5E0B7C1A-93D4-4F2B-8A61-C7E2D94B3F08");

    // GUI thread. Creates the control's top widget as a child of `host` (the host window, already
    // at the control's place) and hands it over in *ppWidget; the host owns it from then on and
    // destroys it with itself. The manager lays it over the host's whole area.
    virtual HRESULT CreateControlWindow(QWidget* host, QWidget** ppWidget) = 0;
    // A merged menu or toolbar command addressed to this control: `message` is the control's own
    // command id, wParam and lParam the third and fourth words of the command block. *plResult
    // receives the control's answer, which the manager does not use.
    virtual HRESULT OnWindowMessage(uint32_t message, uint32_t wParam, int32_t lParam, int32_t* plResult) = 0;

protected:
    ~IHostedControl() = default;
};

inline constexpr const IID& IID_IHostedControl = IHostedControl::kIID;
