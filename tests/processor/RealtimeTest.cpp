// The audio path allocates nothing and takes no lock: this program replaces the global
// allocation functions and pthread_mutex_lock, and counts calls made on a thread while that
// thread's watch flag is set around processBlock.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Set per thread, so work done by other threads during a watched call is not counted. The
    // counters themselves are shared and therefore atomic.
    thread_local bool watching = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> locks { 0 };

    void* counted (std::size_t size)
    {
        if (watching)
            ++allocations;
        // malloc may return null for zero bytes, but operator new must not, so an empty request
        // asks for one byte.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* countedAligned (std::size_t size, std::align_val_t align)
    {
        if (watching)
            ++allocations;
        void* p = nullptr;
        // posix_memalign rejects alignments smaller than a pointer: a request for 4 is raised to 8
        // where pointers take 8 bytes.
        if (::posix_memalign (&p, std::max ((std::size_t) align, sizeof (void*)), size == 0 ? 1 : size) == 0)
            return p;
        throw std::bad_alloc();
    }

    struct Watch
    {
        // Clears the counts before raising the flag. The destructor only lowers the flag, so the
        // counts can still be read after the scope ends.
        Watch() { allocations = 0; locks = 0; watching = true; }
        ~Watch() { watching = false; }
    };

    using LockFn = int (*) (pthread_mutex_t*);
    // Filled on the first call by dlsym with RTLD_NEXT, which finds the next definition after this
    // program's own. Calling the function by name instead would recurse.
    LockFn realLock = nullptr;
    LockFn realTryLock = nullptr;
}

void* operator new (std::size_t size) { return counted (size); }
void* operator new[] (std::size_t size) { return counted (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return counted (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return counted (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return countedAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAligned (size, a); }
// The sized forms are declared by <new> only where the compiler has sized deallocation on (clang
// 14 has it off by default); they are replaced all the same.
#if ! defined (__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (realLock == nullptr)
        realLock = (LockFn) ::dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (watching)
        ++locks;
    return realLock (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (realTryLock == nullptr)
        realTryLock = (LockFn) ::dlsym (RTLD_NEXT, "pthread_mutex_trylock");
    // Counted before the attempt, so a try that fails to get the mutex counts as well.
    if (watching)
        ++locks;
    return realTryLock (m);
}

// Shows that the replaced functions are really the ones called. Without it, the zero counts
// expected below could pass simply because nothing was being counted.
TEST (Realtime, TheCountersSeeAllocationsAndLocks)
{
    {
        Watch w;
        auto* p = new int (3);
        delete p;
        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);
    }
    EXPECT_GE (allocations.load(), 1);
    EXPECT_GE (locks.load(), 1);
}

TEST (Realtime, ProcessBlockAllocatesNothingAndTakesNoLock)
{
    // Covers analysis not started, started once and started twice, both ways of bypassing, and
    // block sizes from a single sample to 4096.
    const struct { int consumers; bool bypassParam; bool hostBypass; int samples; } cases[] = {
        { 0, false, false, 512 }, { 1, false, false, 512 }, { 1, true, false, 512 }, { 1, false, true, 512 },
        { 2, false, false, 1 }, { 1, false, false, 4096 },
    };

    for (const auto& c : cases)
    {
        SPCZProcessor p;
        {
            // A learned controller, so that its values are queued on the audio thread.
            juce::ValueTree mappings ("MIDI_MAPPINGS");
            // Controller 1 on channel 1 drives the tilt parameter, matching the event put in the
            // MIDI buffer below.
            juce::ValueTree map ("MAP");
            map.setProperty ("cc", 1, nullptr);
            map.setProperty ("ch", 1, nullptr);
            map.setProperty ("param", "tilt", nullptr);
            mappings.appendChild (map, nullptr);
            p.apvts.state.appendChild (mappings, nullptr);
            // Must follow the edit of the state tree, since the mapping is read back from there.
            p.midiLearn.restoreFromState();
        }
        p.prepareToPlay (48000.0, c.samples);
        for (int i = 0; i < c.consumers; ++i)
            p.startAnalysis();
        spcztest::setParameter (p, "bypass", c.bypassParam ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (4, c.samples);
        spcztest::fillRandom (buffer, 11);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
        // Reserves the space now, so that the MIDI buffer need not grow inside the watched call.
        midi.ensureSize (1024);

        int allocs = 0, taken = 0;
        for (int round = 0; round < 50; ++round)  // past the FIFO filling up, too
        {
            // A new watch zeroes the counters each round, which is why the results are summed in
            // allocs and taken before it goes out of scope.
            Watch w;
            if (c.hostBypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            allocs += allocations.load();
            taken += locks.load();
        }
        // Runs the timer's work by hand and outside the watch, so whatever it allocates is not
        // held against the audio path.
        p.midiLearn.timerCallback();  // the queued controller values did arrive
        EXPECT_NEAR (p.apvts.getParameter ("tilt")->getValue(), 64.0f / 127.0f, 0.01f);  // snapped to 0.1 dB/oct

        EXPECT_EQ (allocs, 0) << c.consumers << c.bypassParam << c.hostBypass << c.samples;
        EXPECT_EQ (taken, 0) << c.consumers << c.bypassParam << c.hostBypass << c.samples;
    }
}

TEST (Realtime, AnalyseNowAllocatesOnlyWhenItPrepares)
{
    SPCZProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.startAnalysis();
    spcztest::setParameter (p, "ref", 1.0f);
    juce::AudioBuffer<float> buffer (4, 512);
    spcztest::fillRandom (buffer, 5);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // The first call does the preparing that may allocate, so it happens before any watch exists.
    p.analyseNow();  // prepares

    for (const auto source : { 0.0f, 1.0f })
    {
        spcztest::setParameter (p, "source", source);
        // Twenty blocks of 512 give 10240 new samples, so the watched call has fresh input after
        // the source change.
        for (int i = 0; i < 20; ++i)
            p.processBlock (buffer, midi);
        // Starts after the parameter change and the processing, so only analyseNow is measured.
        // Locks are counted too but not checked here.
        Watch w;
        p.analyseNow();
        EXPECT_EQ (allocations.load(), 0) << source;
    }
}
