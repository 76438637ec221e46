/*
 * Fetches HTTP replies for one job, either into memory or into a file, while another thread may
 * cancel. Both transfers go through the same opening step, then read chunk by chunk, close the
 * stream and report through the error text. The cancel flag is shared by all steps and is never
 * reset here, so a cancelled connection refuses later requests. Cancellation replaces any other
 * error once a transfer has begun.
 */
#include "update/Connection.h"

namespace talmsamples::update
{

namespace
{
const char* const noAnswer = "no answer from the update server (are you online?)";
}

void Connection::cancel()
{
    // The flag is set before the lock is taken. Either the stream already exists and is cancelled
    // below, or `open` sees the flag after creating it, so no cancel is lost in between.
    cancelled = true;
    const juce::ScopedLock sl (lock);
    if (stream != nullptr)
        stream->cancel();
}

void Connection::closeStream()
{
    // Declared outside the locked block, so the stream is destroyed after the lock is released and
    // a cancelling thread never waits for that.
    std::unique_ptr<juce::WebInputStream> old;
    {
        const juce::ScopedLock sl (lock);
        old = std::move (stream);
    }
}

bool Connection::open (const juce::String& url, const juce::String& extraHeaders, Got& got)
{
    if (cancelled)
    {
        got.error = "cancelled";
        return false;
    }

    juce::WebInputStream* opened = nullptr;
    {
        const juce::ScopedLock sl (lock);
        stream = std::make_unique<juce::WebInputStream> (juce::URL (url), false);
        // With no redirects followed, a 301 or 302 arrives as a plain status and fails the test
        // for 200 below.
        stream->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0);
        if (extraHeaders.isNotEmpty())
            stream->withExtraHeaders (extraHeaders);
        if (cancelled)
            stream->cancel();
        opened = stream.get();
    }

    // Only this thread replaces or destroys the stream, so `opened` stays valid here.
    const bool connected = opened->connect (nullptr);
    if (! connected)
    {
        got.status = 0;
        got.error = cancelled ? "cancelled" : noAnswer;
    }
    else
    {
        got.status = opened->getStatusCode();
        if (cancelled)
            got.error = "cancelled";
        else if (opened->isError())
            got.error = noAnswer;
        else if (got.status != 200)
            got.error = "the update server answered " + juce::String (got.status);
    }

    if (got.error.isNotEmpty())
    {
        // On failure no stream stays behind, so callers can return at once without closing.
        closeStream();
        return false;
    }
    return true;
}

Connection::Got Connection::get (const juce::String& url, int maxBytes)
{
    Got got;
    if (! open (url, "Cache-Control: no-cache\r\n", got))
        return got;

    auto* reading = stream.get();
    {
        juce::MemoryOutputStream body (got.body, false);
        juce::HeapBlock<char> buffer (16384);
        while (! cancelled)
        {
            const int n = reading->read (buffer.get(), 16384);
            if (n < 1)
                break;
            body.write (buffer.get(), (size_t) n);
            // Tested after the write, so the body may pass the limit by up to one chunk. With a
            // limit of 20000, two full reads give 32768 bytes and the error.
            if ((juce::int64) body.getDataSize() > (juce::int64) maxBytes)
            {
                got.error = "the reply was too large";
                break;
            }
        }
        body.flush();
    }
    closeStream();

    if (cancelled)
        got.error = "cancelled";
    return got;
}

Connection::Got Connection::download (const juce::String& url, const juce::File& target,
                                      juce::int64 expectedSize,
                                      const std::function<bool (juce::int64)>& progress)
{
    Got got;
    if (! open (url, {}, got))
        return got;

    auto* reading = stream.get();
    // A JUCE file output stream appends to an existing file, so leftovers from an earlier attempt
    // must go first.
    target.deleteFile();
    juce::FileOutputStream out (target, 16384);
    if (! out.openedOk())
    {
        closeStream();
        got.error = "could not write to " + target.getParentDirectory().getFullPathName();
        return got;
    }

    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;
    while (! cancelled)
    {
        const int n = reading->read (buffer.get(), 65536);
        if (n < 1)
            break;
        total += n;
        // Tested before the write, so the file never grows past the expected size.
        if (total > expectedSize)
        {
            got.error = "the download is larger than the update list says";
            break;
        }
        if (! out.write (buffer.get(), (size_t) n))
        {
            got.error = "could not write the download (is the disk full?)";
            break;
        }
        if (progress && ! progress (total))
            cancelled = true;
    }

    out.flush();
    // Data still buffered may fail only at the flush; an earlier, more exact error is kept.
    if (got.error.isEmpty() && out.getStatus().failed())
        got.error = "could not write the download (is the disk full?)";
    closeStream();

    // Any error leaves the partial file in place; deleting it is up to the caller.
    if (cancelled)
        got.error = "cancelled";
    else if (total != expectedSize && got.error.isEmpty())
        got.error = "the download stopped part way (" + juce::String (total) + " of "
                    + juce::String (expectedSize) + " bytes)";
    return got;
}

} // namespace talmsamples::update
