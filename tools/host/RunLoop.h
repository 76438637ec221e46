#pragma once

// The run: creates the session, prints what it plays, streams the signal through the plug-in
// in real time (an audio thread of its own) or as fast as possible (block by block on the
// message thread), reports the analysers, and saves the state at the end.

#include "tools/host/HostOptions.h"
#include "tools/host/HostSession.h"

#include <juce_events/juce_events.h>

namespace host
{

// Runs the whole program after the options were parsed; returns the exit status.
int run (const Options& options);

// Prints one line "veyrant-host: error: ..." on stderr.
void printError (const juce::String& message);

// Ctrl-C ends a run the way the end of the signal does (the state is still saved); a second
// Ctrl-C ends the program at once.
void catchInterrupt();
bool interrupted();

// Streams the session's signal in real time on a thread of its own, as a DAW's audio thread does.
class AudioThread final : public juce::Thread
{
public:
    explicit AudioThread (Session& session);
    ~AudioThread() override;
    // Starts streaming; prints the error and returns false when the thread cannot start.
    bool begin();
    void run() override;
    bool done() const { return finished.load(); }

private:
    Session& session;
    std::atomic<bool> finished { false };
};

// The editor-side runs (EditorRun.cpp): the editor in a window, and rendered to a PNG.
bool displayAvailable();
int runWindow (Session& session);
int runPng (Session& session);

} // namespace host
