// One cancellable HTTP(S) reader per update job, on libcurl's multi interface. The worker runs
// the transfer; any other thread may cancel it at any time and never waits for the network:
// cancel() sets a flag and wakes the worker's poll, and the worker abandons the transfer at once.
// Name resolution runs on libcurl's own resolver thread, which a cancelled transfer lets go
// instead of waiting for a lookup that may never answer.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace talmsamples::update
{

class Connection
{
public:
    /** What went wrong, for the card to say it in its own words. */
    enum class Failure
    {
        none,
        cancelled,
        noAnswer,     // no reply at all: the name, the connection or the wait failed
        identity,     // the server's certificate could not be checked
        answered,     // a status other than 200
        redirected,   // a redirect, which is never followed
        tooLarge,     // more bytes than allowed, announced or sent
        cutShort,     // the body ended before its announced length, or the stream ended in error
        tooSlow,      // the average rate fell below the minimum after the grace period
        tooLate,      // the whole transfer took longer than its deadline
        writeFailed   // the download could not be stored
    };

    struct Got
    {
        int status = 0;          // the HTTP status, 0 when nothing answered
        juce::MemoryBlock body;  // the reply (get only)
        juce::String error;      // empty on success; a lower-case fragment otherwise
        Failure failure = Failure::none;
        juce::String detail;     // identity: what was wrong with the certificate
    };

    Connection();
    ~Connection();

    /** Reads a whole reply of at most `maxBytes` bytes, asking caches not to answer. */
    Got get (const juce::String& url, int maxBytes);

    /** Streams a reply of exactly `expectedSize` bytes into `target`; `progress` gets the bytes
        written so far after each chunk and cancels the transfer by returning false. */
    Got download (const juce::String& url, const juce::File& target, juce::int64 expectedSize,
                  const std::function<bool (juce::int64)>& progress);

    /** Any thread: makes the transfer end promptly. Returns at once. */
    void cancel();

    bool isCancelled() const { return cancelled.load(); }

    int connectTimeoutMs = 20000;
    int deadlineMs = 0;                    // the whole transfer, 0 for none
    juce::int64 minBytesPerSecond = 0;     // the average rate a transfer must keep, 0 for none...
    int rateGraceMs = 0;                   // ...once this long has passed since it started

private:
    struct Transfer;
    void run (const juce::String& url, const juce::String& header, Transfer& t, Got& got);

    std::mutex lock;          // guards `multi` between the worker and cancel()
    void* multi = nullptr;    // the running transfer's multi handle, or none
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

} // namespace talmsamples::update
