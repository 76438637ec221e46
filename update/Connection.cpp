#include "update/Connection.h"

#include "update/Workers.h"

#include <curl/curl.h>

namespace talmsamples::update
{

namespace
{
void initialiseLibcurl()
{
    static const bool initialised = []
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
       #if ! JUCE_WINDOWS
        // A cancelled transfer lets libcurl's resolver thread go on with its lookup: that thread
        // runs libcurl's code until the lookup returns, so libcurl stays loaded for the life of the
        // process, even when the host unloads this plug-in.
        workers::keepLoaded (reinterpret_cast<const void*> (&curl_easy_init));
       #endif
        return true;
    }();
    juce::ignoreUnused (initialised);
}

juce::String certificateProblem (CURL* easy, CURLcode code)
{
    if (code == CURLE_SSL_CONNECT_ERROR)
        return "no secure connection could be made";
    long verify = 0;
    curl_easy_getinfo (easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    switch (verify)
    {
        case 0:  return code == CURLE_PEER_FAILED_VERIFICATION ? "its certificate is for another name"
                                                               : "its certificate was not accepted";
        case 9:  return "its certificate is not valid yet";
        case 10: return "its certificate has expired";
        case 2: case 18: case 19: case 20: case 21:
            return "its certificate is not from a trusted authority";
        case 1:  // libcurl's own host name check reports an unspecified result
        case 62: return code == CURLE_PEER_FAILED_VERIFICATION ? "its certificate is for another name"
                                                               : "its certificate was not accepted";
        default: return "its certificate was not accepted";
    }
}

// 30000 -> "30 seconds", 1000 -> "1 second", 400 -> "0.4 seconds".
juce::String secondsText (int ms)
{
    const auto text = ms % 1000 == 0 ? juce::String (ms / 1000) : juce::String (ms / 1000.0, 1);
    return text + (ms == 1000 ? " second" : " seconds");
}

// 4000 -> "4 KB", 1500 -> "1.5 KB", 900 -> "900 bytes".
juce::String rateText (juce::int64 bytesPerSecond)
{
    if (bytesPerSecond < 1000)
        return juce::String (bytesPerSecond) + " bytes";
    return (bytesPerSecond % 1000 == 0 ? juce::String (bytesPerSecond / 1000)
                                       : juce::String ((double) bytesPerSecond / 1000.0, 1))
         + " KB";
}

bool isCertificateFailure (CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR
        || code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_ISSUER_ERROR
        || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH || code == CURLE_SSL_INVALIDCERTSTATUS;
}
} // namespace

//==============================================================================
// What one transfer has seen so far; the callbacks run on the worker inside curl_multi_perform.
struct Connection::Transfer
{
    juce::int64 limit = -1;                        // bytes allowed, -1 for no limit
    std::function<bool (const char*, size_t)> sink; // stores a chunk; false stops (it set `stop`)
    juce::String noun;                             // "reply" or "download", for the fragments
    juce::String tooLargeText;

    CURL* easy = nullptr;
    bool answered = false;   // a final response's headers have arrived
    int status = 0;
    juce::int64 declared = -1;
    juce::int64 received = 0;
    Failure stop = Failure::none;
    juce::String stopText;

    void stopWith (Failure f, const juce::String& text)
    {
        stop = f;
        stopText = text;
    }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const size_t n = size * count;
        const bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
        if (! blank)
            return n;

        long code = 0;
        curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200)
            return n;  // an interim answer; the real one follows
        t.answered = true;
        t.status = (int) code;
        curl_off_t length = -1;
        if (curl_easy_getinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            t.declared = (juce::int64) length;

        // Nothing of an answer that is not the file is read, and nothing beyond the limit.
        if (t.status >= 300 && t.status < 400)
            t.stopWith (Failure::redirected, "the server answered " + juce::String (t.status)
                                                 + ", a redirect that is not followed");
        else if (t.status != 200)
            t.stopWith (Failure::answered, "the server answered " + juce::String (t.status));
        else if (t.limit >= 0 && t.declared > t.limit)
            t.stopWith (Failure::tooLarge, t.tooLargeText);
        return t.stop == Failure::none ? n : 0;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const size_t n = size * count;
        if (t.stop != Failure::none)
            return 0;
        if (t.limit >= 0 && t.received + (juce::int64) n > t.limit)
        {
            t.stopWith (Failure::tooLarge, t.tooLargeText);
            return 0;
        }
        t.received += (juce::int64) n;
        if (t.sink && ! t.sink (data, n))
            return 0;
        return n;
    }
};

//==============================================================================
Connection::Connection()
{
    initialiseLibcurl();
}

Connection::~Connection() = default;

void Connection::cancel()
{
    cancelled = true;
    const std::lock_guard<std::mutex> l (lock);
    if (multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

void Connection::run (const juce::String& url, const juce::String& header, Transfer& t, Got& got)
{
    CURL* easy = curl_easy_init();
    CURLM* m = curl_multi_init();
    curl_slist* headers = header.isNotEmpty() ? curl_slist_append (nullptr, header.toRawUTF8()) : nullptr;
    if (easy == nullptr || m == nullptr)
    {
        if (easy != nullptr) curl_easy_cleanup (easy);
        if (m != nullptr) curl_multi_cleanup (m);
        curl_slist_free_all (headers);
        got.failure = Failure::noAnswer;
        got.error = "the network could not be used";
        return;
    }
    t.easy = easy;

    const auto address = url.toStdString();
    curl_easy_setopt (easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, "Talm Samples updater");
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
    // The network library's own floor for a stalled stream: under 100 bytes a second for 20 s.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, 20L);
    curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt (easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &t);
    if (headers != nullptr)
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
   #if LIBCURL_VERSION_NUM >= 0x075700
    // Ending a transfer never waits for a name lookup still in progress.
    curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
   #endif
    curl_multi_add_handle (m, easy);
    {
        const std::lock_guard<std::mutex> l (lock);
        multi = m;
    }

    Failure ownStop = Failure::none;
    CURLcode result = CURLE_OK;
    bool done = false;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    while (! done && ! cancelled)
    {
        int running = 0;
        curl_multi_perform (m, &running);
        int left = 0;
        while (auto* message = curl_multi_info_read (m, &left))
            if (message->msg == CURLMSG_DONE)
            {
                result = message->data.result;
                done = true;
            }
        if (done || cancelled)
            break;

        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        if (deadlineMs > 0 && elapsed >= deadlineMs)
        {
            ownStop = Failure::tooLate;
            break;
        }
        if (minBytesPerSecond > 0 && elapsed >= rateGraceMs
            && (double) t.received < (double) minBytesPerSecond * elapsed / 1000.0)
        {
            ownStop = Failure::tooSlow;
            break;
        }
        int wait = 50;
        if (deadlineMs > 0)
            wait = juce::jlimit (1, 50, (int) std::ceil (deadlineMs - elapsed));
        curl_multi_poll (m, nullptr, 0, wait, nullptr);
    }

    {
        const std::lock_guard<std::mutex> l (lock);
        multi = nullptr;
    }
    long code = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);
    got.status = t.answered ? t.status : (int) code;
    const auto certificate = done && isCertificateFailure (result) ? certificateProblem (easy, result) : juce::String();
    curl_multi_remove_handle (m, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (m);
    curl_slist_free_all (headers);
    t.easy = nullptr;

    const auto partWay = [&t]
    {
        return t.declared >= 0 ? "the " + t.noun + " stopped part way (" + juce::String (t.received) + " of "
                                     + juce::String (t.declared) + " bytes)"
                               : "the " + t.noun + " broke off after " + juce::String (t.received) + " bytes";
    };

    if (cancelled)
    {
        got.failure = Failure::cancelled;
        got.error = "cancelled";
    }
    else if (t.stop != Failure::none)
    {
        got.failure = t.stop;
        got.error = t.stopText;
    }
    else if (ownStop == Failure::tooLate)
    {
        got.failure = ownStop;
        got.error = "the " + t.noun + " took longer than " + secondsText (deadlineMs);
    }
    else if (ownStop == Failure::tooSlow)
    {
        got.failure = ownStop;
        got.error = "the " + t.noun + " was slower than " + rateText (minBytesPerSecond) + " a second";
    }
    else if (result != CURLE_OK && ! t.answered)
    {
        if (certificate.isNotEmpty())
        {
            got.failure = Failure::identity;
            got.detail = certificate;
            got.error = "the server's identity could not be checked: " + certificate;
        }
        else
        {
            got.failure = Failure::noAnswer;
            got.error = result == CURLE_COULDNT_RESOLVE_HOST ? "the server's name could not be found"
                      : result == CURLE_COULDNT_CONNECT      ? "the server could not be reached"
                      : result == CURLE_OPERATION_TIMEDOUT   ? "the server did not answer in time"
                                                             : "the server sent no answer";
        }
    }
    else if (result != CURLE_OK || (t.declared >= 0 && t.received != t.declared))
    {
        // The stream ended in error, or before its announced length.
        got.failure = Failure::cutShort;
        got.error = partWay();
    }
}

Connection::Got Connection::get (const juce::String& url, int maxBytes)
{
    Got got;
    if (cancelled)
    {
        got.failure = Failure::cancelled;
        got.error = "cancelled";
        return got;
    }

    juce::MemoryOutputStream body (got.body, false);
    Transfer t;
    t.limit = maxBytes;
    t.noun = "reply";
    t.tooLargeText = "the reply was too large";
    t.sink = [&body] (const char* data, size_t n) { return body.write (data, n); };
    run (url, "Cache-Control: no-cache", t, got);
    body.flush();
    return got;
}

Connection::Got Connection::download (const juce::String& url, const juce::File& target,
                                      juce::int64 expectedSize,
                                      const std::function<bool (juce::int64)>& progress)
{
    Got got;
    if (cancelled)
    {
        got.failure = Failure::cancelled;
        got.error = "cancelled";
        return got;
    }

    target.deleteFile();
    juce::FileOutputStream out (target, 16384);
    if (! out.openedOk())
    {
        got.failure = Failure::writeFailed;
        got.error = "could not write to " + target.getParentDirectory().getFullPathName();
        return got;
    }

    const juce::String writeFailed = "could not write the download (is the disk full?)";
    Transfer t;
    t.limit = expectedSize;
    t.noun = "download";
    t.tooLargeText = "the download is larger than the update list says";
    t.sink = [&] (const char* data, size_t n)
    {
        if (! out.write (data, n))
        {
            t.stopWith (Failure::writeFailed, writeFailed);
            return false;
        }
        if (progress && ! progress (t.received))
        {
            cancelled = true;
            return false;
        }
        return true;
    };
    run (url, {}, t, got);

    out.flush();
    if (got.error.isEmpty() && out.getStatus().failed())
    {
        got.failure = Failure::writeFailed;
        got.error = writeFailed;
    }
    if (got.error.isEmpty() && t.received != expectedSize)
    {
        got.failure = Failure::cutShort;
        got.error = "the download stopped part way (" + juce::String (t.received) + " of "
                    + juce::String (expectedSize) + " bytes)";
    }
    return got;
}

} // namespace talmsamples::update
