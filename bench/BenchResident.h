// The process's resident set, and what each further instance of something adds to it.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace benchresident
{

/** The process's resident set in bytes (Linux: the second field of /proc/self/statm). */
inline double residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE);
}

/** Bytes that each of `count` further instances adds to the resident set, after a first one has
    paid what is paid once per process (statics, FFT plans, the framework's singletons, a loaded
    module). `addOne()` makes one instance and keeps it; `dropAll()` frees every instance kept. */
template <typename AddOne, typename DropAll>
double perFurtherInstance (int count, AddOne&& addOne, DropAll&& dropAll)
{
    addOne();
    ::malloc_trim (0);
    const double before = residentBytes();
    for (int i = 0; i < count; ++i)
        addOne();
    const double after = residentBytes();

    dropAll();
    ::malloc_trim (0);  // what this round freed is not counted as resident in the next
    return (after - before) / count;
}

/** Bytes per further instance of the empty plug-in and of the analyser, from one round. */
struct PerInstance
{
    double empty = 0.0, analyser = 0.0;
};

/** Runs `round()` once per iteration of `state` and reports the averages in KiB ("empty_kB",
    "analyser_kB") and the analyser's over the empty plug-in's ("ratio"). A round with a negative
    figure could not be measured: the benchmark stops with `failure`. */
template <typename Round>
void reportAgainstEmpty (benchmark::State& state, Round&& round, const char* failure = "")
{
    PerInstance sum;
    int rounds = 0;
    for (auto _ : state)
    {
        const PerInstance r = round();
        if (r.empty < 0.0 || r.analyser < 0.0)
        {
            state.SkipWithError (failure);
            return;
        }
        sum.empty += r.empty;
        sum.analyser += r.analyser;
        ++rounds;
    }
    const double empty = sum.empty / rounds, analyser = sum.analyser / rounds;
    state.counters["empty_kB"] = empty / 1024.0;
    state.counters["analyser_kB"] = analyser / 1024.0;
    state.counters["ratio"] = empty > 0.0 ? analyser / empty : 0.0;
}

} // namespace benchresident
