// The user-interface manager's own interface, which the main program calls to hand it the main
// window, the menu bar and the toolbar; the records that go with it; and the broadcast event ids
// that travel through its "Broadcast" method to the hosted controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/com.h"

#pragma pack(push, 1)

// The main program's toolbar record. The main program owns it for the life of the window; the
// user-interface manager keeps its address, reads the toolbar window and writes words 2 and 3.
struct S_TOOLBARINFO {
    uint32_t m_dwOwner;          // the main program's own word; the manager does not read it
    uint32_t m_hwndToolbar;      // the toolbar window's handle, 0 while there is none
    uint32_t m_dwBitmaps;        // button images added so far
    uint32_t m_dwNextCommandId;  // the next merged toolbar command id
};
static_assert(sizeof(S_TOOLBARINFO) == 16);
static_assert(offsetof(S_TOOLBARINFO, m_hwndToolbar) == 4);
static_assert(offsetof(S_TOOLBARINFO, m_dwNextCommandId) == 12);

// The block of a forwarded menu or toolbar command (SendEvent codes 16 and 17). The main program
// sets only the command id; the manager passes the two parameters on to the control.
struct S_MENUCOMMAND {
    uint32_t m_dwWindow;     // a window of the sender's (the status bar for status texts), or 0
    uint32_t m_dwCommandId;  // the merged command id
    uint32_t m_dwParam1;     // first message parameter for the control
    uint32_t m_dwParam2;     // second message parameter for the control
    uint32_t m_dwReserved[3];
};
static_assert(sizeof(S_MENUCOMMAND) == 28);
static_assert(offsetof(S_MENUCOMMAND, m_dwCommandId) == 4);

// The block a tooltip request ("Display Tooltips") fills: a text field of 80 characters 16 bytes
// in, after the asking window's own header words.
inline constexpr size_t kTooltipTextChars = 80;
struct S_TOOLTIPTEXT {
    uint8_t m_header[16];
    char16_t m_szText[kTooltipTextChars];
};
static_assert(offsetof(S_TOOLTIPTEXT, m_szText) == 16);

#pragma pack(pop)

struct IUIManager : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("02D261C3-D28E-4150-8A12-6B227BACE0BD");

    // Stores the main window (parent of the host windows), the frame window (title texts and the
    // closing notice), the module that holds the base menu and the toolbar record; reads the
    // registered user-interface components. szFileNamePath is not used.
    virtual HRESULT Setup(LPWSTR szFileNamePath, ULONG lhWnd, ULONG lhFrameWnd, ULONG lhModule,
                          S_TOOLBARINFO* pToolbar) = 0;
    // Repaints the host window lhWnd (0: the first one).
    virtual HRESULT Invalidate(ULONG lhWnd) = 0;
    // *piUnk = the manager's own IBehavior, no reference added.
    virtual HRESULT GetUIManager(IUnknown** piUnk) = 0;
    // Follows a change of the main window's height. szFileNamePath is not used.
    virtual HRESULT UpdateLayout(LPWSTR szFileNamePath) = 0;

protected:
    ~IUIManager() = default;
};

inline constexpr const IID& IID_IUIManager = IUIManager::kIID;
inline constexpr char16_t kUIManagerProgId[] = u"TAVO_Screens.UIManager.1";

// Broadcast event ids: the ulFlags of Execute("Broadcast") on the user-interface manager, which
// hands them to every hosted control as a SendEvent code.
enum eBROADCAST : uint32_t {
    BROADCAST_STARTUP = 5001,             // the framework is up; no payload
    BROADCAST_VERSION = 5004,             // pData = the program's version text (UTF-16, terminated)
    BROADCAST_PORT_RECONNECTED = 5005,    // a link recovery ended, whatever its outcome
    BROADCAST_ABORT_MEASUREMENT = 5006,   // the operator aborts the section-by-section measurement
    BROADCAST_SECTION_EDGE = 5007,
    BROADCAST_SECTION_STATION = 5008,
    BROADCAST_SECTION_UPDATED = 5009,
    BROADCAST_CAPTURE_PS0 = 5010,         // capture the instrument's PS0 answer to a file
    // pData = an IUnknown* that a control keeping its measurements (measurement_keeper.h) sets to
    // its IMeasurementKeeper, with a reference for the caller; left null by every other control
    BROADCAST_FIND_MEASUREMENT_KEEPER = 5011,
};

// Posted to the main window when the managers are closed and no user-interface manager was there
// to tell it (WM_USER + 200).
inline constexpr uint32_t kManagersClosedMessage = 0x0400 + 200;
