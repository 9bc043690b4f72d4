// A benchmark's temporary files, in one folder of its own that goes with the process however it
// ends: the owner removes it when it goes (a return from main, an exception, exit()), and a small
// sweeper process removes it when the benchmark ends any other way (a crash, a signal, a kill by
// a time limit). While it lives, the process's temporary folder (TMPDIR) is this folder, so that
// whatever the benchmark and the code it runs make there (device roots, generated files) goes too.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace velmora::bench {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    std::optional<std::string> previousTmpdir_;
    int sweeperLine_ = -1;  // the sweeper removes the folder once this pipe closes
    pid_t sweeper_ = -1;
};

}  // namespace velmora::bench
