// The update workers that their checker let go. Stopping a job never waits for its worker: the
// worker may sit in a blocking call (a name lookup, a disk) until that call returns, and then
// finds its job cancelled and ends without touching anything but what it captured. The job
// object is kept here until its thread has ended.
//
// A host may unload the plug-in's library once its last instance is gone, and no worker may run
// this library's code after that. JUCE tears down its shared state when the last instance goes
// (DeletedAtShutdown); that teardown, and nothing earlier, waits a bounded time for the workers
// still running. One that still runs after the wait keeps the library loaded for the rest of the
// process instead, so that it returns into code that is still there.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace talmsamples::update::workers
{

/** How long the last teardown waits for workers that are still running. */
inline constexpr int teardownWaitMs = 2000;

/** Message thread: keeps `job` until its thread has ended; deletes it now when it already has. */
void adopt (std::unique_ptr<juce::Thread> job);

/** Deletes the kept jobs whose thread has ended; returns how many still run. */
int reap();

/** The last teardown: waits up to `boundMs` for every kept worker to end and deletes them. True
    when none still runs; otherwise the rest are let go and this library stays loaded. */
bool settle (int boundMs);

/** Keeps the library that holds `address` loaded for the rest of the process. */
void keepLoaded (const void* address);

/** Whether a worker that outlived the teardown has made this library stay loaded. */
bool libraryKeptLoaded();

} // namespace talmsamples::update::workers
