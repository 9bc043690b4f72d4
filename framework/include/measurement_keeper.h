// The measurement a user-interface control keeps for the program's own menu commands: the one a
// note goes to (File > Edit Notes) and whether one is under way (Tools > Abort Measurement). A
// control whose measurements keep their own notes and files hands one out when the program asks
// for it with the broadcast BROADCAST_FIND_MEASUREMENT_KEEPER; a control that keeps none leaves the
// program to the configuration document.
#pragma once

#include "platform/com/com.h"

struct IMeasurementKeeper : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("6B1E4F0A-2C7D-4E95-B3A8-91D5C0E7F462");

    // S_OK and *notes (task memory, UTF-16, the caller frees it): the notes of the measurement a
    // note goes to now, each followed by an empty line; S_FALSE and no text when there is none.
    virtual HRESULT GetNotes(LPWSTR* notes) = 0;
    // Adds a time-stamped note to that measurement and writes its file. S_OK: in the file;
    // S_FALSE: there is no measurement to take it; E_FAIL: kept with the measurement, its file not
    // written (*problem, task memory, says why; the caller frees it).
    virtual HRESULT AddNote(LPCWSTR text, LPWSTR* problem) = 0;
    // S_OK while a measurement is under way (from its starting edge to its end), S_FALSE otherwise.
    virtual HRESULT IsUnderWay() = 0;

protected:
    ~IMeasurementKeeper() = default;
};

inline constexpr const IID& IID_IMeasurementKeeper = IMeasurementKeeper::kIID;
