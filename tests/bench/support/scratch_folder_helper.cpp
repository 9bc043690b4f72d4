// Makes a benchmark's scratch folder with a file in it, prints the folder's path, waits until its
// input ends, and then ends as its argument says: "return" from main, "exit" without the folder's
// owner going (std::_Exit), "abort", or "kill" (SIGKILL to itself).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bench/support/scratch_folder.h"

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "return";
    velmora::bench::ScratchFolder scratch;
    std::ofstream(scratch.path() / "file") << "bytes";
    std::printf("%s\n", scratch.path().c_str());
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    if (std::strcmp(how, "exit") == 0) std::_Exit(0);
    if (std::strcmp(how, "abort") == 0) std::abort();
    if (std::strcmp(how, "kill") == 0) ::raise(SIGKILL);
    return 0;
}
