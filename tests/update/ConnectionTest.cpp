// The cancellable reader against a loopback HTTP server the test starts.
#include "LoopbackServer.h"
#include "UpdateTestSupport.h"

#include "update/Connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using talmsamples::update::Connection;
using updatetest::LoopbackServer;

namespace
{
// Fills n bytes with letters that step by 7 through the alphabet: a, h, o, v, c and so on. 7 and
// 26 share no factor, so the pattern repeats only after 26 bytes, and a body with a lost or
// shifted piece is unlikely to compare equal. The same n gives the same text, so a test can build
// the expected body itself.
std::string bytes (size_t n)
{
    std::string s (n, 'x');
    for (size_t i = 0; i < n; ++i)
        s[i] = (char) ('a' + (i * 7) % 26);
    return s;
}

LoopbackServer::Reply ok (std::string body) { LoopbackServer::Reply r; r.body = std::move (body); return r; }

// A server whose reply of `total` bytes trickles out in chunks with a pause before each.
std::unique_ptr<LoopbackServer> slowServer (size_t total, size_t chunk, int delayMs)
{
    // The handler copies total, chunk and delayMs, because it runs after slowServer has returned
    // and its parameters are gone.
    return std::make_unique<LoopbackServer> ([=] (const std::string&)
    {
        auto r = ok (bytes (total));
        r.chunkSize = chunk;
        r.chunkDelayMs = delayMs;
        return r;
    });
}

bool waitUntil (const std::function<bool()>& condition, int ms = 10000)
{
    // The limit counts the sleeps, not the time the condition itself takes. The extra look after
    // the loop catches a change during the last sleep. This blocks the calling thread and runs no
    // message loop.
    for (int waited = 0; waited < ms; waited += 5)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return condition();
}
} // namespace

TEST (Connection, GetReadsAWholeReplyAndAsksCachesNotToAnswer)
{
    LoopbackServer server ([] (const std::string&) { return ok ("{\"hello\": 1}"); });
    Connection c;
    const auto got = c.get (server.url ("/updates/manifest.json"), 1048576);
    EXPECT_EQ (got.status, 200);
    EXPECT_TRUE (got.error.isEmpty()) << got.error;
    EXPECT_EQ (got.body.toString(), "{\"hello\": 1}");
    // Fatal on a mismatch, because the next line indexes the first request.
    ASSERT_EQ (server.requests().size(), 1u);
    const auto head = juce::String (server.requests()[0]);
    EXPECT_TRUE (head.startsWith ("GET /updates/manifest.json ")) << head;
    EXPECT_TRUE (head.containsIgnoreCase ("Cache-Control: no-cache")) << head;
}

TEST (Connection, ReportsEachFailureWithItsFragmentAsATable)
{
    using F = Connection::Failure;
    struct Row
    {
        const char* name;
        LoopbackServer::Reply reply;
        juce::String error;
        int status;
        F failure;
    };
    LoopbackServer::Reply notFound; notFound.status = 404; notFound.body = "no";
    LoopbackServer::Reply moved; moved.status = 302; moved.headers = { { "Location", "/elsewhere" } };
    LoopbackServer::Reply movedForGood; movedForGood.status = 301; movedForGood.headers = { { "Location", "/elsewhere" } };
    LoopbackServer::Reply broken; broken.status = 500;
    auto announcedTooLarge = ok ("{}");
    announcedTooLarge.declaredLength = 1048577;  // and then only two bytes, the connection held
    auto unannouncedTooLarge = ok (bytes (1048577));
    unannouncedTooLarge.sendLength = false;
    auto unannouncedExact = ok (bytes (1048576));
    unannouncedExact.sendLength = false;
    auto shortBody = ok (bytes (300));
    shortBody.declaredLength = 1000;
    const std::vector<Row> rows = {
        { "404", notFound, "the server answered 404", 404, F::answered },
        { "302 not followed", moved, "the server answered 302, a redirect that is not followed", 302, F::redirected },
        { "301 not followed", movedForGood, "the server answered 301, a redirect that is not followed", 301, F::redirected },
        { "500", broken, "the server answered 500", 500, F::answered },
        { "exactly the limit", ok (bytes (1048576)), "", 200, F::none },
        { "exactly the limit, no length", unannouncedExact, "", 200, F::none },
        { "one byte over the limit", ok (bytes (1048577)), "the reply was too large", 200, F::tooLarge },
        { "a length over the limit", announcedTooLarge, "the reply was too large", 200, F::tooLarge },
        { "over the limit, no length", unannouncedTooLarge, "the reply was too large", 200, F::tooLarge },
        { "shorter than its length", shortBody, "the reply stopped part way (300 of 1000 bytes)", 200, F::cutShort },
    };
    for (const auto& row : rows)
    {
        LoopbackServer server ([&] (const std::string& path)
        {
            return path == "/elsewhere" ? ok ("followed") : row.reply;
        });
        Connection c;
        const auto got = c.get (server.url ("/list"), 1048576);
        EXPECT_EQ (got.error, row.error) << row.name;
        EXPECT_EQ (got.status, row.status) << row.name;
        EXPECT_EQ (got.failure, row.failure) << row.name;
        EXPECT_EQ (server.requests().size(), 1u) << row.name << ": a redirect was followed";
        if (row.error.isEmpty())
        {
            EXPECT_EQ (got.body.getSize(), 1048576u) << row.name;
        }
    }
}

TEST (Connection, ARefusedPortIsNoAnswer)
{
    Connection c;
    const auto got = c.get ("http://127.0.0.1:" + juce::String (LoopbackServer::closedPort()) + "/list", 1048576);
    EXPECT_EQ (got.status, 0);
    EXPECT_EQ (got.error, "the server could not be reached");
    EXPECT_EQ (got.failure, Connection::Failure::noAnswer);
}

TEST (Connection, CancellingEndsASlowReplyAtOnce)
{
    // 400 chunks of 100 bytes, one every 100 ms: 40 s if nothing stops it.
    auto slow = slowServer (40000, 100, 100);
    auto& server = *slow;
    Connection c;
    Connection::Got got;
    std::atomic<bool> done { false };
    // The reader thread writes got, which has no lock. The test reads it only after join, and
    // until then looks at the atomic flag alone.
    std::thread reader ([&] { got = c.get (server.url ("/slow"), 1048576); done = true; });
    ASSERT_TRUE (waitUntil ([&] { return server.requests().size() == 1; }));
    // With a pause of 100 ms before each chunk, 250 ms lets about two of the 400 chunks through,
    // so the cancel meets a reply that is being read.
    std::this_thread::sleep_for (std::chrono::milliseconds (250));
    EXPECT_FALSE (done.load());
    c.cancel();
    reader.join();
    EXPECT_EQ (got.error, "cancelled");
    EXPECT_LT (got.body.getSize(), 40000u);
    // The server notices a closed connection only when it next tries to send, so this is polled
    // rather than checked once.
    EXPECT_TRUE (waitUntil ([&] { return server.abandonedReplies() == 1; })) << "the server still sends";
}

TEST (Connection, ACancelledConnectionOpensNothing)
{
    LoopbackServer server ([] (const std::string&) { return ok ("x"); });
    Connection c;
    // The cancel comes before the request and still counts: get does not clear it, so a cancelled
    // Connection cannot be used for a new request.
    c.cancel();
    const auto got = c.get (server.url ("/list"), 100);
    EXPECT_EQ (got.error, "cancelled");
    EXPECT_TRUE (server.requests().empty());
}

//==============================================================================
TEST (ConnectionDownload, KeepsExactlyTheListedSizeAsATable)
{
    const auto body = bytes (200000);
    struct Row
    {
        const char* name;
        juce::int64 expected;
        juce::String error;
    };
    // The server sends 200000 bytes in each row and only the expected size moves: 200001 leaves
    // one byte missing, 199999 is passed by one.
    const Row rows[] = {
        { "exact size", 200000, "" },
        { "one byte short", 200001, "the download stopped part way (200000 of 200001 bytes)" },
        { "one byte over", 199999, "the download is larger than the update list says" },
    };
    for (const auto& row : rows)
    {
        LoopbackServer server ([&] (const std::string&) { return ok (body); });
        const auto folder = updatetest::freshFolder ("download");
        const auto target = folder.getChildFile ("installer.tar.gz");
        std::vector<juce::int64> reports;
        Connection c;
        // The progress callback gets the running byte count and returns true to go on.
        const auto got = c.download (server.url ("/installer"), target, row.expected,
                                     [&] (juce::int64 n) { reports.push_back (n); return true; });
        EXPECT_EQ (got.error, row.error) << row.name;
        EXPECT_EQ (got.status, 200) << row.name;
        if (row.error.isEmpty())
        {
            juce::MemoryBlock written;
            ASSERT_TRUE (target.loadFileAsData (written)) << row.name;
            EXPECT_EQ (written.toString().toStdString(), body) << row.name;
            ASSERT_FALSE (reports.empty());
            EXPECT_EQ (reports.back(), 200000) << row.name;
        }
        else
            EXPECT_LE (target.getSize(), row.expected) << row.name << ": more than listed was written";
    }
}

TEST (ConnectionDownload, AProgressRefusalCancelsASlowBodyHalfway)
{
    auto slow = slowServer (400000, 4000, 20);
    auto& server = *slow;
    const auto target = updatetest::freshFolder ("download").getChildFile ("installer");
    Connection c;
    juce::int64 last = 0;
    // The body is 100 chunks of 4000 bytes with 20 ms before each, about 2 s in all. The callback
    // returns false from 200000 bytes on, so the last count it saw lies between half and the
    // whole.
    const auto got = c.download (server.url ("/installer"), target, 400000,
                                 [&] (juce::int64 n) { last = n; return n < 200000; });
    EXPECT_EQ (got.error, "cancelled");
    EXPECT_GE (last, 200000);
    EXPECT_LT (last, 400000);
    EXPECT_TRUE (waitUntil ([&] { return server.abandonedReplies() == 1; }));
}

TEST (ConnectionDownload, AFolderItCannotWriteToIsNamed)
{
    LoopbackServer server ([] (const std::string&) { return ok ("abc"); });
    const auto missing = updatetest::freshFolder ("download").getChildFile ("gone");
    Connection c;
    // The listed size matches the three bytes served, so the absent folder is the one thing that
    // can fail. The empty function shows that progress reporting is optional.
    const auto got = c.download (server.url ("/installer"), missing.getChildFile ("installer"), 3, {});
    EXPECT_EQ (got.error, "could not write to " + missing.getFullPathName());
}

//==============================================================================
TEST (ConnectionLimits, DeadlineAndMinimumRateEachEndATransferWithTheirOwnFragment)
{
    using F = Connection::Failure;
    struct Row
    {
        const char* name;
        bool download;
        size_t total, chunk;
        int delayMs;
        int deadlineMs;
        juce::int64 minRate;
        int graceMs;
        F failure;
        juce::String error;
    };
    const Row rows[] = {
        { "a trickled list past its deadline", false, 40000, 10, 100, 400, 0, 0, F::tooLate,
          "the reply took longer than 0.4 seconds" },
        { "a fast list within its deadline", false, 200000, 0, 0, 5000, 0, 0, F::none, "" },
        { "a trickled download below the minimum rate", true, 400000, 100, 50, 0, 50000, 300, F::tooSlow,
          "the download was slower than 50 KB a second" },
        { "a fast download above the minimum rate", true, 400000, 0, 0, 0, 1000, 100, F::none, "" },
        { "a slow start within the grace period", true, 4000, 2000, 250, 0, 4000, 2000, F::none, "" },
    };
    for (const auto& row : rows)
    {
        auto server = slowServer (row.total, row.chunk, row.delayMs);
        Connection c;
        c.deadlineMs = row.deadlineMs;
        c.minBytesPerSecond = row.minRate;
        c.rateGraceMs = row.graceMs;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto target = updatetest::freshFolder ("download").getChildFile ("installer");
        const auto got = row.download ? c.download (server->url ("/installer"), target, (juce::int64) row.total, {})
                                      : c.get (server->url ("/list"), 1048576);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_EQ (got.failure, row.failure) << row.name;
        EXPECT_EQ (got.error, row.error) << row.name;
        if (row.failure != F::none)
        {
            // Stopped soon after the limit, not by the server's end 4 s or more later.
            EXPECT_LT (took, std::max (row.deadlineMs, row.graceMs) + 1500) << row.name;
        }
    }
}

TEST (ConnectionLimits, CancelReturnsAtOnceWhileTheServerSaysNothing)
{
    LoopbackServer server ([] (const std::string&) { LoopbackServer::Reply r; r.silent = true; return r; });
    for (const bool download : { false, true })
    {
        Connection c;
        Connection::Got got;
        std::atomic<bool> done { false };
        const auto target = updatetest::freshFolder ("download").getChildFile ("installer");
        const auto before = server.requests().size();
        std::thread reader ([&]
        {
            got = download ? c.download (server.url ("/installer"), target, 1000, {}) : c.get (server.url ("/list"), 1000);
            done = true;
        });
        ASSERT_TRUE (waitUntil ([&] { return server.requests().size() == before + 1; }));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (done.load());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        c.cancel();
        const auto cancelTook = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT (cancelTook, 50.0) << "cancel waited for the network";
        EXPECT_TRUE (waitUntil ([&] { return done.load(); }, 1000)) << "the transfer did not notice the cancel";
        reader.join();
        EXPECT_EQ (got.error, "cancelled");
        EXPECT_EQ (got.failure, Connection::Failure::cancelled);
    }
}
