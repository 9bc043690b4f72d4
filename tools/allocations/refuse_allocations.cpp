#include "tools/allocations/refuse_allocations.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// Nothing here allocates through operator new: this is what operator new is made of.

namespace {

constexpr size_t kNames = 512;  // room for the thread names, commas between

constexpr size_t kPath = 512;

struct Choice {
    char names[kNames] = {};  // the threads' names, each ended by a comma
    char from[kPath] = {};    // refusals begin once this file exists (none: at once)
    std::atomic<bool> begun{false};
    std::atomic<uint64_t> every{0};
    std::atomic<uint64_t> most{0};  // 0: no limit
    std::atomic<uint64_t> smallest{0};  // allocations of fewer bytes are neither counted nor refused
    std::atomic<uint64_t> before{0};  // the refusals made before this choice
};

Choice& Chosen() {
    static Choice choice;
    return choice;
}

std::atomic<uint64_t> g_counted{0};  // allocations of chosen threads
std::atomic<uint64_t> g_refused{0};

std::atomic<bool> g_fromEnvironment{false};
std::mutex g_choosing;  // a std::mutex allocates nothing

thread_local uint64_t t_refuseNext = 0;
thread_local char t_name[16] = {};
thread_local uint32_t t_untilLookAgain = 0;  // allocations before the name is read again

// The threads' names are written only while nothing is refused (`every` 0), and read only once a
// choice is made (`every` stored last): a test chooses, then stops refusing, and chooses again.
void Choose(std::string_view threads, uint64_t every, uint64_t most, uint64_t smallest = 0) {
    std::lock_guard lock(g_choosing);
    Choice& choice = Chosen();
    choice.every = 0;
    if (every == 0) return;
    choice.smallest = smallest;
    size_t at = 0;
    for (size_t i = 0; i < threads.size() && at + 2 < kNames; ++i) choice.names[at++] = threads[i];
    choice.names[at++] = ',';
    choice.names[at] = '\0';
    choice.most = most;
    choice.before = g_refused.load();
    choice.every.store(every, std::memory_order_release);
}

// VELMORA_REFUSE_ALLOCATIONS, read once, before the first allocation is looked at.
void ChooseFromEnvironment() {
    if (g_fromEnvironment.load(std::memory_order_relaxed) || g_fromEnvironment.exchange(true)) return;
    const char* text = std::getenv("VELMORA_REFUSE_ALLOCATIONS");
    if (!text) return;
    const char* space = std::strchr(text, ' ');
    if (!space) return;
    char* end = nullptr;
    const unsigned long long every = std::strtoull(space + 1, &end, 10);
    const unsigned long long most = end && *end ? std::strtoull(end, &end, 10) : 0;
    const unsigned long long smallest = end && *end ? std::strtoull(end, nullptr, 10) : 0;
    if (const char* from = std::getenv("VELMORA_REFUSE_ALLOCATIONS_FROM"); from && std::strlen(from) < kPath)
        std::strcpy(Chosen().from, from);
    else
        Chosen().begun = true;
    Choose(std::string_view(text, static_cast<size_t>(space - text)), every, most, smallest);
}

// Whether refusals have begun: at once, or once the file named to begin them exists (looked for
// now and then, by a call that allocates nothing).
bool Begun(Choice& choice) {
    if (choice.begun.load(std::memory_order_relaxed)) return true;
    static std::atomic<uint32_t> calls{0};
    if (calls.fetch_add(1, std::memory_order_relaxed) % 256 != 0) return false;
    if (::access(choice.from, F_OK) != 0) return false;
    choice.begun = true;
    return true;
}

bool OnChosenThread(const Choice& choice) {
    if (t_untilLookAgain == 0) {
        // Threads name themselves once they run: the name is read again now and then.
        if (pthread_getname_np(pthread_self(), t_name, sizeof t_name) != 0) t_name[0] = '\0';
        t_untilLookAgain = 64;
    }
    --t_untilLookAgain;
    const size_t length = std::strlen(t_name);
    if (length == 0) return false;
    for (const char* at = choice.names; (at = std::strstr(at, t_name)) != nullptr; ++at)
        if ((at == choice.names || at[-1] == ',') && at[length] == ',') return true;
    return false;
}

void Say(uint64_t number) {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "velmora-refuse-allocations: refused allocation %llu on %s\n",
                                static_cast<unsigned long long>(number), t_name);
    if (n > 0 && ::write(2, line, static_cast<size_t>(n)) < 0) return;  // nothing to be done about it
}

// Whether this allocation is one to refuse.
bool Refuse(size_t size) {
    if (t_refuseNext > 0) {
        --t_refuseNext;
        ++g_refused;
        return true;
    }
    ChooseFromEnvironment();
    Choice& choice = Chosen();
    const uint64_t every = choice.every.load(std::memory_order_acquire);
    if (every == 0 || size < choice.smallest.load(std::memory_order_relaxed) || !OnChosenThread(choice) ||
        !Begun(choice))
        return false;
    if (++g_counted % every != 0) return false;
    const uint64_t most = choice.most.load(std::memory_order_relaxed);
    const uint64_t refused = ++g_refused;
    if (most != 0 && refused - choice.before.load(std::memory_order_relaxed) > most) {
        --g_refused;
        return false;
    }
    Say(refused);
    return true;
}

void* Allocate(size_t size, size_t alignment) {
    if (Refuse(size)) return nullptr;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* AllocateOrThrow(size_t size, size_t alignment) {
    void* block = Allocate(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

namespace velmora::test {

void RefuseOnThreads(std::string_view threads, uint64_t every, uint64_t most) {
    g_fromEnvironment = true;
    Chosen().begun = true;
    Choose(threads, every, most);
}

uint64_t RefusedAllocations() { return g_refused.load(); }

RefuseNext::RefuseNext(uint64_t count) { t_refuseNext = count; }

RefuseNext::~RefuseNext() { t_refuseNext = 0; }

}  // namespace velmora::test

// --- operator new and delete, every form -------------------------------------------------------

void* operator new(size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
