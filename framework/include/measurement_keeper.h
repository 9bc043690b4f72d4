// The measurement a user-interface control keeps for the program's own menu commands: the one a
// note goes to (File > Edit Notes), whether one is under way and the question to abort it (Tools >
// Abort Measurement). A control whose measurements keep their own notes and files hands one out
// when the program asks for it with the broadcast BROADCAST_FIND_MEASUREMENT_KEEPER; a control that
// keeps none leaves the program to the configuration document.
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
    // S_OK and *number: the number of the measurement a note goes to now, the one its files carry;
    // S_FALSE when there is none.
    virtual HRESULT GetNumber(int32_t* number) = 0;
    // The operator is asked whether to abort the measurement (asking TRUE), until the answer has been
    // carried out (FALSE: after No, or once the abort's broadcast has returned after Yes). Meanwhile
    // the measurement's vertical opens nothing of its own (its result, whether to extend it): one
    // question is on the screen at a time, and the answer takes the vertical wherever it got to.
    virtual HRESULT AskingToAbort(BOOL asking) = 0;

protected:
    ~IMeasurementKeeper() = default;
};

inline constexpr const IID& IID_IMeasurementKeeper = IMeasurementKeeper::kIID;
