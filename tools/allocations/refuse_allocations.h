// Refused allocations, for tests of what the program does when memory is refused: every form of
// operator new fails as it fails when memory runs out (std::bad_alloc, or null for the nothrow
// forms) on the threads chosen; the rest come from malloc as ever, and operator delete gives every
// block back with free.
//
// The real program runs with the shared library velmora-refuse-allocations preloaded
// (LD_PRELOAD) and
//     VELMORA_REFUSE_ALLOCATIONS="THREAD[,THREAD...] EVERY [MOST [SMALLEST]]"
// which refuses every EVERY-th allocation made on a thread of one of those names (the names the
// threads give themselves, at most 15 characters, as `ps -L` shows them), MOST in all at the most
// (0, or none given: no limit), counting only allocations of SMALLEST bytes or more when it is
// given (an ensemble's size, say, to refuse where whole ensembles are held), and writes a line on the standard error for each refusal
// ("velmora-refuse-allocations: refused allocation N on THREAD"). With
// VELMORA_REFUSE_ALLOCATIONS_FROM=FILE it refuses nothing until that file exists (a test makes it
// once the program is where the refusals are to begin).
//
// A test program links the static library RefuseAllocations, whose operator new takes the place of
// the standard library's in the whole process (the modules it loads included), and chooses in the
// test itself (RefuseOnThreads, or RefuseNext for the test's own thread).
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora::test {

// Refuses every `every`-th allocation of the threads named in `threads` (names separated by
// commas), `most` at the most from now on (0: no limit); `every` 0 refuses none on other threads
// from now on.
void RefuseOnThreads(std::string_view threads, uint64_t every, uint64_t most);

// The allocations refused so far, in the whole process.
uint64_t RefusedAllocations();

// Refuses the next `count` allocations of the calling thread, then lets them through again (while
// it lives).
class RefuseNext {
public:
    explicit RefuseNext(uint64_t count);
    ~RefuseNext();
    RefuseNext(const RefuseNext&) = delete;
    RefuseNext& operator=(const RefuseNext&) = delete;
};

}  // namespace velmora::test
