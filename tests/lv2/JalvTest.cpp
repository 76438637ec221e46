// jalv loads the built bundle as a JACK client, on a JACK dummy server (no sound card) that the
// test starts and stops itself under a server name of its own, so parallel runs do not meet.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using namespace lv2test;
using namespace std::chrono_literals;

const std::string uri = "http://talmsamples.com/plugins/spectrum-analyzer";

std::string uniqueServerName()
{
    static std::atomic<int> counter { 0 };
    return "spcz-lv2-" + std::to_string (::getpid()) + "-" + std::to_string (counter++);
}

struct JackDummyServer
{
    std::string name = uniqueServerName();
    ChildProcess server;

    std::map<std::string, std::string> environment() const
    {
        return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_START_SERVER", "1" }, { "LV2_PATH", SPCZ_LV2_PATH } };
    }

    // Starts the server and waits until a client can reach it.
    bool start()
    {
        if (! server.start ({ "jackd", "--no-realtime", "--name", name, "-d", "dummy", "-r", "48000", "-p", "256" }, environment()))
            return false;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (! server.running())
                return false;
            const auto r = run ({ "jack_wait", "--server", name, "--check" }, environment(), 10s);
            if (r.exitCode == 0 && r.output.find ("not running") == std::string::npos && r.output.find ("running") != std::string::npos)
                return true;
            std::this_thread::sleep_for (100ms);
        }
        return false;
    }

    std::string ports() const { return run ({ "jack_lsp", "--server", name }, environment(), 10s).output; }

    ~JackDummyServer() { server.stop(); }
};

TEST (Jalv, LoadsThePluginOnAJackDummyServer)
{
    ASSERT_TRUE (onPath ("jackd") && onPath ("jalv") && onPath ("jack_wait") && onPath ("jack_lsp"))
        << "jackd2 and jalv are needed (tools/setup.sh installs them)";
    JackDummyServer jack;
    ASSERT_TRUE (jack.start()) << jack.server.output();

    // In a sanitizer build the plug-in needs the sanitizer's runtime loaded first in jalv, which
    // is not built with it; jalv's own memory is not ours to check.
    auto environment = jack.environment();
    if (const std::string runtime = SPCZ_SANITIZER_RUNTIME; ! runtime.empty())
    {
        environment["LD_PRELOAD"] = runtime;
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
    }

    ChildProcess jalv;
    const std::string client = "spcz-jalv";
    ASSERT_TRUE (jalv.start ({ "jalv", "-n", client, "-x", uri }, environment));

    // Its JACK ports once it has loaded the plug-in: the two main inputs, the sidechain pair, the
    // two outputs and the MIDI input. (jalv's own report reaches the pipe only when it exits.)
    std::string ports;
    for (int attempt = 0; attempt < 600 && jalv.running(); ++attempt)
    {
        ports = jack.ports();
        if (ports.find (client + ":audio_out_2") != std::string::npos)
            break;
        std::this_thread::sleep_for (100ms);
    }
    ASSERT_TRUE (jalv.running()) << jalv.output();
    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4", "audio_out_1", "audio_out_2", "in" })
        EXPECT_NE (ports.find (client + ":" + port + "\n"), std::string::npos) << port << " in:\n" << ports;

    // Still running after some blocks on the dummy clock, then quits when asked.
    std::this_thread::sleep_for (300ms);
    EXPECT_TRUE (jalv.running()) << jalv.output();
    jalv.writeInput ("quit\n");
    jalv.closeInput();
    EXPECT_TRUE (jalv.waitForExit (30s)) << jalv.output();
    EXPECT_EQ (jalv.exitCode(), 0) << jalv.output();
    EXPECT_NE (jalv.output().find ("Plugin:       " + uri), std::string::npos) << jalv.output();
    EXPECT_NE (jalv.output().find ("Block length: 256 frames"), std::string::npos) << jalv.output();
}
} // namespace
