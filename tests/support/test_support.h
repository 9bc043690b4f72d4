// Helpers shared by the tests: temporary folders, the real recordings, a fresh device root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::test {

// The folders of this build: the source tree, the build tree's own device root (with the
// components registered), its module folder and its program folder.
struct BuildFolders {
    const char* source;
    const char* buildRoot;
    const char* modules;
    const char* bin;
};
const BuildFolders& Folders();

}  // namespace velmora::test

// The same, under the names the tests use. They come from test_support.cpp alone, not from each
// test's command line: a compile that names no folder of the checkout is the same in every checkout,
// so the compiler cache serves it to a fresh clone in another folder. A target that defines one
// itself keeps its own.
#ifndef VELMORA_SOURCE_DIR
#define VELMORA_SOURCE_DIR (::velmora::test::Folders().source)
#endif
#ifndef VELMORA_BUILD_ROOT
#define VELMORA_BUILD_ROOT (::velmora::test::Folders().buildRoot)
#endif
#ifndef VELMORA_MODULE_DIR
#define VELMORA_MODULE_DIR (::velmora::test::Folders().modules)
#endif
#ifndef VELMORA_BIN_DIR
#define VELMORA_BIN_DIR (::velmora::test::Folders().bin)
#endif

namespace velmora::test {

// A temporary folder removed with everything in it when the owner goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The folder of the real instrument recordings (../shared/data beside the project), or nothing
// when it is absent: tests that need it skip with GTEST_SKIP().
std::optional<std::filesystem::path> RecordingsDir();
// One recording by file name, or nothing when absent.
std::optional<std::filesystem::path> Recording(const std::string& name);

std::filesystem::path SourceDir();

// Runs body on a thread of its own that file permissions bind as they bind an ordinary user, even
// when the tests run as the superuser: the thread gives up its rights to override them (read-only
// files and folders are then read-only for it too). Returns false, running nothing, when the
// thread could not give them up; true once body has run.
bool RunBoundByFilePermissions(const std::function<void()>& body);

}  // namespace velmora::test

namespace velmora::test {

// Points the process at a fresh device root (VELMORA_ROOT) for the owner's lifetime. With
// `withRegistrations`, the component registrations of the build tree are copied into it, so that
// components can be created by ProgID.
class TestRoot {
public:
    explicit TestRoot(bool withRegistrations = true);
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

// A full card stood in for by a file size limit on the whole process for the owner's lifetime: a
// write beyond `bytes` fails (with EFBIG; the signal such a write raises is ignored meanwhile).
// The limit and the signal's handling before are restored when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

private:
    uint64_t before_ = 0;
    void (*handler_)(int) = nullptr;
    bool set_ = false;
};

// Runs a command line with the shell; returns its exit status.
int RunCommand(const std::string& commandLine);

// Waits for the child process `pid` to end: its exit status, -2 when a signal ended it, -1 when it
// did not end within `limitSeconds` (it is then killed).
int WaitForExit(int pid, int limitSeconds = 120);

}  // namespace velmora::test
