// The set-up loader's interface: the registered and start-up components of the setup file, a
// project's tasks in the user configuration, and the system defaults. Records travel as arrays
// (framework/include/records.h).
#pragma once

#include "framework/include/behavior.h"
#include "platform/com/com.h"

struct IApplication : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("19B64321-D8F7-46C2-AB23-7F9857C5AE6B");

    virtual HRESULT LoadTAVOSetupFile() = 0;
    virtual HRESULT LoadUserConfigFile() = 0;
    // S_COMPONENTS records of one registration section.
    virtual HRESULT GetRegisteredComponents(eCOMPONENT_TYPE eFlags, int* piCount, int* piSz, VARIANT* pCompArray) = 0;
    // S_COMPONENTS records of the start-up components.
    virtual HRESULT GetApplicationComponents(eCOMPONENT_TYPE eFlags, int* piCount, int* piSz, VARIANT* pCompArray) = 0;
    // S_TASK records of a project. S_FALSE when the user configuration gave no project of that
    // name that could be used, and the start-up tasks of the setup file were handed out instead.
    virtual HRESULT LoadProject(LPWSTR szProjectName, int* piTaskCount, int* piSize, VARIANT* pTaskArray) = 0;
    // Writes one manager's S_TASK records into the project (and takes them over).
    virtual HRESULT SaveProject(LPWSTR szProjectName, int iTaskCount, int iSize, VARIANT* pTaskArray) = 0;
    virtual HRESULT GetNumProjects(int* piCount) = 0;
    virtual HRESULT GetProjectName(int piCount, LPWSTR* szProjectName) = 0;
    // One S_DEFAULTS record.
    virtual HRESULT GetSystemDefaults(eCOMPONENT_TYPE eFlags, LPWSTR szType, int* piCount, int* piSz,
                                      VARIANT* vArray) = 0;
    virtual HRESULT RemoveManagerInstance(LPWSTR szProjectName, int iId) = 0;
    virtual HRESULT Close() = 0;

    // Saving a project with one write: the application manager hands every manager's tasks to
    // UpdateProject (or, for a manager without tasks, RemoveManagerInstance) and then writes the
    // file once with SaveUserConfigFile, so that no change is left unsaved and a failed manager
    // never leaves half a file. SaveProject is UpdateProject followed by SaveUserConfigFile.
    //
    // Writes one manager's S_TASK records into the project in the module document only (and takes
    // them over). The document is unchanged when it fails.
    virtual HRESULT UpdateProject(LPWSTR szProjectName, int iTaskCount, int iSize, VARIANT* pTaskArray) = 0;
    // Writes the module document to the user configuration file, replacing it atomically; only when
    // the document holds a user configuration (E_FAIL otherwise). A read-only or missing file is
    // not written: the operator is told, and the result is S_OK.
    virtual HRESULT SaveUserConfigFile() = 0;

protected:
    ~IApplication() = default;
};

inline constexpr const IID& IID_IApplication = IApplication::kIID;
inline constexpr CLSID CLSID_Application = velmora::com::Guid("8514C67E-C76E-4F17-B359-4F328B7454D1");
inline constexpr GUID LIBID_TAVO_Startup = velmora::com::Guid("98745EF4-2EFA-40FB-A962-DEC7F484F609");
inline constexpr char16_t kApplicationProgId[] = u"TAVO_Startup.Application.1";
