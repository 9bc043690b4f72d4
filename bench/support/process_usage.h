// What the benchmark's own process has used so far: processor time of every thread (ended ones
// too), to the nanosecond, and the times its threads went to sleep (each a wake-up later).
#pragma once

#include <sys/resource.h>
#include <time.h>

namespace velmora::bench {

inline double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline long ProcessWakeUps() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

}  // namespace velmora::bench
