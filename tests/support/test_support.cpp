/*
 * Sets up what tests need around them and puts it back: folders, the device root, a file size
 * limit, child processes and a thread with fewer rights. The guard objects do their work in the
 * constructor and undo it in the destructor; TestRoot stands on a TempDir, which picks its place
 * through TestFolderBase. The environment variable, the size limit and the signal handling belong
 * to the whole process, so guards of one kind that overlap must end in reverse order, or an older
 * setting comes back too soon. Recording finds files through RecordingsDir, which starts from
 * SourceDir.
 */
#include "tests/support/test_support.h"

#include "platform/fs/mounts.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <random>
#include <string>

namespace velmora::test {

namespace {

// Where the tests' folders go: the system's temporary folder, unless it keeps its files only in
// memory (a tmpfs /tmp): the pages warn before data go there, and a test's device root is to be
// ordinary storage wherever the tests run. /var/tmp then, when it is not in memory too. Found
// again when the temporary folder changes (a benchmark's TMPDIR, bench/support).
std::filesystem::path TestFolderBase() {
    static std::mutex lock;
    static std::filesystem::path temp, base;
    std::lock_guard hold(lock);
    if (auto now = std::filesystem::temp_directory_path(); base.empty() || now != temp) {
        temp = std::move(now);
        const auto table = fs::MountTable();
        const auto volatileAt = [&](const std::filesystem::path& path) {
            const auto mount = fs::MountHolding(path, table);
            return mount && fs::IsVolatileFileSystem(mount->type);
        };
        std::error_code ec;
        base = volatileAt(temp) && std::filesystem::is_directory("/var/tmp", ec) && !volatileAt("/var/tmp")
                   ? std::filesystem::path("/var/tmp")
                   : temp;
    }
    return base;
}

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    const auto base = TestFolderBase();
    // create_directory returns false for a name already taken, so another is drawn; a folder that
    // exists is not adopted, since the destructor deletes everything in it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velmora-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

const BuildFolders& Folders() {
    static const BuildFolders folders{VELMORA_TREE_SOURCE_DIR, VELMORA_TREE_BUILD_ROOT, VELMORA_TREE_MODULE_DIR,
                                      VELMORA_TREE_BIN_DIR};
    return folders;
}

std::filesystem::path SourceDir() { return VELMORA_SOURCE_DIR; }

std::optional<std::filesystem::path> RecordingsDir() {
    auto dir = SourceDir() / ".." / "shared" / "data";
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::filesystem::canonical(dir, ec);
    return std::nullopt;
}

std::optional<std::filesystem::path> Recording(const std::string& name) {
    auto dir = RecordingsDir();
    if (!dir) return std::nullopt;
    auto file = *dir / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

}  // namespace velmora::test

namespace velmora::test {

TestRoot::TestRoot(bool withRegistrations) {
    // Copied into a string at once, because setenv may invalidate the pointer that getenv
    // returned.
    if (const char* current = std::getenv("VELMORA_ROOT")) previous_ = current;
    ::setenv("VELMORA_ROOT", dir_.path().c_str(), 1);
    if (withRegistrations) {
        std::error_code ec;
        std::filesystem::copy_file(std::filesystem::path(VELMORA_BUILD_ROOT) / "registry.txt",
                                   dir_.path() / "registry.txt", ec);
    }
}

TestRoot::~TestRoot() {
    // Unset and empty are different states, so an absent value is unset again. The members go
    // after this body, so the variable stops naming the folder before it is deleted.
    if (previous_) ::setenv("VELMORA_ROOT", previous_->c_str(), 1);
    else ::unsetenv("VELMORA_ROOT");
}

int WaitForExit(int pid, int limitSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            // The second wait blocks until the killed child is gone and collects it, so no zombie
            // is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    before_ = limit.rlim_cur;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered; with the hard limit untouched, an ordinary process can raise
    // it again in the destructor.
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit {};
    if (set_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = before_;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, handler_);
}

int RunCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    // The value from system() packs exit code and signal together: an exit with 3 arrives as 768
    // on Linux and is unpacked to 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velmora::test

namespace velmora::test {

bool RunBoundByFilePermissions(const std::function<void()>& body) {
    bool bound = false;
    std::thread worker([&] {
        // Capabilities belong to each thread: only this one gives them up, for good.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            // The sets are arrays of 32-bit words: CAP_FOWNER is 3, so word 3 / 32 = 0 and bit 1
            // << 3 = 8. It is cleared from the permitted set too, or body could raise it again.
            const uint32_t bit = 1u << (capability % 32);
            data[capability / 32].effective &= ~bit;
            data[capability / 32].permitted &= ~bit;
            data[capability / 32].inheritable &= ~bit;
        }
        if (::syscall(SYS_capset, &header, data) != 0) return;
        bound = true;
        // An exception must not leave body, since one that escapes a thread's function ends the
        // process.
        body();
    });
    worker.join();
    return bound;
}

}  // namespace velmora::test
