// Two stand-in hosted controls for the tests of the user-interface manager, in the module
// FakeControls: "VelmoraTest.FakeTransect.1" (red) and "VelmoraTest.FakeStation.1" (blue), and one
// whose creation fails. They answer what the manager asks of a hosted control and log everything they are told.
#pragma once

#include "framework/include/hosted_control.h"
#include "platform/com/com.h"

class QWidget;

namespace velmora::test {

inline constexpr char16_t kFakeTransectProgId[] = u"VelmoraTest.FakeTransect.1";
inline constexpr char16_t kFakeStationProgId[] = u"VelmoraTest.FakeStation.1";
// Registered, but its creation fails.
inline constexpr char16_t kBrokenControlProgId[] = u"VelmoraTest.BrokenControl.1";
// A control whose widget calls it back through a plain pointer, as a page calls its owner: it
// counts the calls that reached it alive and those that came after it was gone.
inline constexpr char16_t kLifetimeControlProgId[] = u"VelmoraTest.LifetimeControl.1";
// The event type the lifetime control's widget answers by calling its control.
inline constexpr int kCallOwnerEvent = 1000 + 0x0E11;
// The resource module both fakes hand out with "GetModule".
inline constexpr char16_t kFakeControlResources[] = u"FakeControls";
// Their configuration record (as the real controls take it).
inline constexpr LONG kFakeConfigSize = 2052;

// Resources of the fakes: menu 202 and toolbar 205 with bitmap 205.
//   menu:    "File": "Open A" 100, "Open B" 101, "Open C" 102; "&Tools": "Tool" 103;
//            "View": separator, popup "Zoom": "In" 104
//   toolbar: 100, separator, 101 (16 x 16 images)
//   strings: 100 "Open the first file\nOpen A", 101 "Open the second file\nOpen B"

struct IFakeControlProbe : IUnknown {
    static constexpr IID kIID = com::Guid("7F3A2C91-D8E4-4B06-95C7-1E6B0A4D8F23");
    // Everything the control was told, one line each (ended by a line feed), task-allocated:
    // "GetModule", "SetHWND", "Initialize <name>", "SetMember <n> <text>", "Name <text>",
    // "Subscription <k> <name>", "Publication <k> <name>", "Configure <size>",
    // "Initialize Control <document>", "Change Units <size>", "Event <code>", "Broadcast <id>",
    // "Command <message> <wParam> <lParam>", "UnInitialize", "Asking", "Answer <button>", "Painted".
    virtual HRESULT GetLog(LPWSTR* text) = 0;
    // The control's top widget (null before the host made it).
    virtual HRESULT GetWidget(QWidget** widget) = 0;

protected:
    ~IFakeControlProbe() = default;
};

// The lifetime controls' counters, read through any lifetime control (a probe made for the
// purpose counts itself as alive).
struct ILifetimeProbe : IUnknown {
    static constexpr IID kIID = com::Guid("3C8E2A41-7B5D-4E19-A0F6-92D4C1B7E853");
    virtual HRESULT GetCounts(LONG* alive, LONG* callsWhileAlive, LONG* callsAfterRelease) = 0;

protected:
    ~ILifetimeProbe() = default;
};

}  // namespace velmora::test
