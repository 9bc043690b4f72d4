// The files the compass calibration leaves in its project folder: the raw log of the sensor's data
// replies during a run ("Stream*.CMP"), and at the end of a completed calibration the calibration
// data ("Calibration*.CAL", the sensor's calibration record in the commented text form that other
// tools parse) and the calibration results ("CalibrationResults*.TXT"). Each kind keeps three
// generations: "OLD" (the newest), "OLDER" and "OLDEST".
//
// The text files are 8-bit, their lines end in CR LF as the handheld wrote them, and the degree
// sign is the single byte 0xB0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pages/toolkit/compass/calibration.h"
#include "link/compass/kcm_protocol.h"
#include "platform/fs/fs.h"

namespace velmora::pages {

// Where the files go, as a device path, and the folder used when it cannot be created.
inline constexpr std::u16string_view kCompassProjectFolder = u"\\My Documents\\Project Files\\";
inline constexpr std::u16string_view kCompassFallbackFolder = u"\\";

// The raw log stops growing at the first poll after this many bytes of a run.
inline constexpr uint64_t kRawStreamLogCap = 1024000;

// The figures of a completed calibration that the results file holds.
struct CompassCalResults {
    uint8_t firstCoverage = 0;  // percent
    compass::S_CAL_COEFFS firstCoeffs;
    uint8_t verifyCoverage = 0;  // percent
    float dip = 0;               // degrees
    compass::S_CAL_COEFFS verifyCoeffs;
    double previousError = 0;  // of the calibration before, degrees
    double thisError = 0;      // of the new calibration, degrees
    double maxError = 0;       // largest level heading error of the new calibration, degrees
    bool saved = false;        // whether the new calibration went into the sensor
};

// The texts of the two files.
std::string FormatCalibrationFile(const compass::S_KCM_CAL_DATA& record);
std::string FormatResultsFile(const CompassCalResults& results);

// The folder's file of one kind and generation: folder + base + generation + extension.
std::filesystem::path CompassFileName(const std::filesystem::path& folder, std::string_view base,
                                      std::string_view generation, std::string_view extension);

class CCompassFiles {
public:
    // Tells the operator of an exception ("Exception thrown in RenameFile()!!!").
    using Reporter = std::function<void(std::u16string_view text)>;

    // The project folder (a device path), created when missing; the device root when it cannot be.
    static std::filesystem::path MakeProjectFolder();

    CCompassFiles(std::filesystem::path folder, Reporter report);

    const std::filesystem::path& Folder() const { return m_folder; }

    // Makes room for a new newest file: OLDEST is deleted, OLDER becomes OLDEST, OLD becomes
    // OLDER. Failures are ignored.
    void RenameFile(std::string_view base, std::string_view extension);

    // Writes the calibration data file, then the results file, each after its rotation. A file
    // that cannot be opened is not written; neither hinders the other.
    void SaveToCALResultFiles(const compass::S_KCM_CAL_DATA& record, const CompassCalResults& results);

    // --- The raw stream log of a run (written by the polling thread only) ---
    // Rotates and opens the log; a log that cannot be opened is skipped for the run.
    void OpenStreamLog();
    // Appends the bytes of one poll while the run has written fewer than the cap.
    void AppendStreamLog(std::span<const uint8_t> bytes);
    void CloseStreamLog();
    bool StreamLogOpen() const { return m_log != nullptr; }

private:
    bool WriteText(std::string_view base, std::string_view extension, const std::string& text);

    std::filesystem::path m_folder;
    Reporter m_report;
    // The open log; a named pipe or a device in its place is never opened (nor waited on).
    std::unique_ptr<fs::Descriptor> m_log;
    uint64_t m_logWritten = 0;
};

}  // namespace velmora::pages
