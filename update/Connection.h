// One cancellable HTTP(S) reader per update job. The worker opens, reads and closes the stream;
// any other thread may cancel it at any time: `stream` is only created, replaced or destroyed
// under `lock`, and the lock is never held across a connect or a read.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace talmsamples::update
{

class Connection
{
public:
    struct Got
    {
        int status = 0;          // the HTTP status, 0 when nothing answered
        juce::MemoryBlock body;  // the reply (get only)
        juce::String error;      // empty on success; a lower-case fragment otherwise
    };

    /** Opens a GET request (no redirects followed); false with `got.error` set on failure. */
    bool open (const juce::String& url, const juce::String& extraHeaders, Got& got);

    /** Reads a whole reply of at most `maxBytes` bytes, asking caches not to answer. */
    Got get (const juce::String& url, int maxBytes);

    /** Streams a reply of exactly `expectedSize` bytes into `target`; `progress` gets the bytes
        written so far after each chunk and cancels the transfer by returning false. */
    Got download (const juce::String& url, const juce::File& target, juce::int64 expectedSize,
                  const std::function<bool (juce::int64)>& progress);

    /** Any thread: makes every blocking step of this connection end promptly. */
    void cancel();

    bool isCancelled() const { return cancelled.load(); }

    int connectTimeoutMs = 20000;

private:
    void closeStream();

    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> cancelled { false };
};

} // namespace talmsamples::update
