// Update lists shaped by an adversary against an ordinary list of the same size, timed
// alternately in one loop: the reader alone on 1 MiB of JSON, and openManifest on a 1 MiB
// document as the checker receives it (the whole document is read before its signature is
// checked, so an unsigned one costs what its shape costs). Counters: hostile_ms, ordinary_ms
// and vs_ordinary (hostile / ordinary), per shape.
//
// And the memory a long-lived host keeps after 1000 hostile lists, each with 100 000 member
// names of its own: heap in use after the first list and after the thousandth, per list read.
#include "BenchTiming.h"
#include "update/JsonReader.h"
#include "update/UpdateList.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace talmsamples::update;

constexpr size_t listBytes = 1048576;  // the largest reply the checker reads

std::string inQuotes (const std::string& s) { return "\"" + s + "\""; }

// `count` names in random order, distinct within the list and from every other seed's.
std::vector<std::string> distinctNames (int count, uint32_t seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> names;
    names.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        std::string n;
        for (auto k = (uint64_t) seed * (uint64_t) count + (uint64_t) i; k > 0 || n.empty(); k /= 36)
            n += letters[k % 36];
        names.push_back (n);
    }
    std::mt19937 random (seed);
    std::shuffle (names.begin(), names.end(), random);
    return names;
}

// The shapes, each as one JSON value of close to `bytes` bytes that nests `room` deep.
std::string manyNames (size_t bytes, uint32_t seed)
{
    const auto names = distinctNames (100000, seed);
    std::string t = "[{";
    int inObject = 0;
    for (size_t i = 0; i < names.size() && t.size() + 16 < bytes; ++i)
    {
        if (inObject == maxJsonMembers)
        {
            t += "},{";
            inObject = 0;
        }
        t += (inObject > 0 ? "," : "") + inQuotes (names[i]) + ":" + std::to_string (i % 10);
        ++inObject;
    }
    return t + "}]";
}

std::string deepNesting (size_t bytes, int room)
{
    const int depth = room - 1;
    const std::string one = std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
    std::string t = "[" + one;
    while (t.size() + one.size() + 2 < bytes)
        t += "," + one;
    return t + "]";
}

std::string deepObjects (size_t bytes, int room)
{
    std::string one;
    for (int d = 1; d < room; ++d)
        one += "{\"a\":";
    one += "0" + std::string ((size_t) room - 1, '}');
    std::string t = "[" + one;
    while (t.size() + one.size() + 2 < bytes)
        t += "," + one;
    return t + "]";
}

std::string longStrings (size_t bytes)
{
    // Escapes, surrogate pairs and raw multi-byte text in a few long strings.
    std::string piece = R"(\u00e9\ud83c\udfb5\n\t\"\\)" "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" "plain text ";
    std::string t = "[";
    while (t.size() < bytes - 70000)
    {
        std::string s;
        while (s.size() < 65536)
            s += piece;
        t += (t.size() > 1 ? "," : "") + inQuotes (s);
    }
    return t + "]";
}

std::string manyNumbers (size_t bytes)
{
    std::mt19937_64 random (7);
    std::string t = "[0";
    while (t.size() + 32 < bytes)
    {
        const auto r = random();
        char number[40];
        switch (r % 4)
        {
            case 0: std::snprintf (number, sizeof (number), ",%.17g", std::ldexp ((double) (r >> 11), (int) (r % 600) - 300)); break;
            case 1: std::snprintf (number, sizeof (number), ",-%llu", (unsigned long long) (r >> 1)); break;
            case 2: std::snprintf (number, sizeof (number), ",%u", (unsigned) (r % 10)); break;
            default: std::snprintf (number, sizeof (number), ",%llu%llu", (unsigned long long) r, (unsigned long long) (r >> 7)); break;
        }
        t += number;
    }
    return t + "]";
}

std::string tinyValues (size_t bytes)
{
    std::string t = "[0";
    while (t.size() + 4 < bytes)
        t += ",0";
    return t + "]";
}

// Names that share all but their last bytes, so that comparing two reads them whole.
std::string longAlikeNames (size_t bytes)
{
    const std::string stem (400, 'n');
    std::string t = "[{";
    int inObject = 0;
    for (int i = 0; t.size() + stem.size() + 20 < bytes; ++i)
    {
        if (inObject == maxJsonMembers)
        {
            t += "},{";
            inObject = 0;
        }
        t += (inObject > 0 ? "," : "") + inQuotes (stem + std::to_string (i)) + ":0";
        ++inObject;
    }
    return t + "}]";
}

std::string hostile (int shape, size_t bytes, uint32_t seed = 1, int room = maxJsonDepth)
{
    switch (shape)
    {
        case 0:  return manyNames (bytes, seed);
        case 1:  return deepNesting (bytes, room);
        case 2:  return deepObjects (bytes, room);
        case 3:  return longStrings (bytes);
        case 4:  return manyNumbers (bytes);
        case 5:  return tinyValues (bytes);
        default: return longAlikeNames (bytes);
    }
}

const char* const shapeNames[] = { "distinct names", "deep arrays", "deep objects", "long strings",
                                   "numbers", "tiny values", "long alike names" };

// An ordinary list's payload: products with their notes and three installers each.
std::string ordinaryPayload (size_t bytes)
{
    std::string t = R"({"schema": 1, "issued": "2026-12-01", "allowed_hosts": ["downloads.talmsamples.com"], "products": {)";
    for (int p = 0; t.size() + 1400 < bytes && p < maxJsonMembers; ++p)
    {
        t += (p > 0 ? ",\n\"Product" : "\n\"Product") + std::to_string (p)
           + R"(": {"name": "Product \u00e9 )" + std::to_string (p)
           + R"(", "notes": "Faster drawing of the spectrum at every window size, with less work for the message thread.\nA new colour for the reference trace, and the readout follows the pointer more closely.\nFixed: the peak line could stay after a preset change; the window scale is kept per host.", "page": "https://talmsamples.com/products/)" + std::to_string (p)
           + R"(", "version": "1.2.)" + std::to_string (p % 100) + R"(", "platforms": {)";
        for (const char* platform : { "linux-x64", "mac-universal", "win-x64" })
            t += std::string (platform[0] == 'l' ? "\"" : ", \"") + platform
               + R"(": {"url": "https://downloads.talmsamples.com/products/)" + std::to_string (p) + "/" + platform
               + R"(.bin", "size": 123456789, "sha256": "abababababababababababababababababababababababababababababababab", "min_os": "12.1"})";
        t += "}}";
    }
    return t + "}}";
}

struct Signer
{
    Signer()
    {
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = { 7 };
        crypto_sign_seed_keypair (publicKey.data(), secretKey, seed);
    }

    std::string sign (const std::string& payload) const
    {
        const std::string message = std::string (manifestFormat) + "\n" + payload;
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.data()),
                              message.size(), secretKey);
        return std::string ("{\"format\": \"") + manifestFormat + "\", \"payload\": \""
             + juce::Base64::toBase64 (payload.data(), payload.size()).toStdString() + "\", \"signature\": \""
             + juce::Base64::toBase64 (signature, sizeof (signature)).toStdString() + "\"}";
    }

    std::array<uint8_t, 32> publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
};

const Signer& signer()
{
    static const Signer s;
    return s;
}

// The largest ordinary signed list that fits the reply limit.
const std::string& ordinaryList()
{
    static const std::string list = [] {
        size_t payloadBytes = listBytes * 3 / 4;
        for (;;)
        {
            auto l = signer().sign (ordinaryPayload (payloadBytes));
            if (l.size() <= listBytes)
                return l;
            payloadBytes -= 4096;
        }
    }();
    return list;
}

// A hostile document as the checker would receive it: the format and a payload and signature
// that decode, and the shape beside them.
std::string hostileDocument (int shape, uint32_t seed = 1)
{
    const std::string head = std::string ("{\"format\": \"") + manifestFormat
                           + "\", \"payload\": \"e30=\", \"signature\": \""
                           + std::string (86, 'A') + "==\", \"x\": ";
    return head + hostile (shape, listBytes - head.size() - 1, seed, maxJsonDepth - 1) + "}";
}

template <typename A, typename B>
void alternate (benchmark::State& state, A&& hostileRun, B&& ordinaryRun)
{
    double h = 0.0, o = 0.0;
    int64_t step = 0;
    for (auto _ : state)
    {
        if (++step % 2 == 0)
        {
            h += benchtiming::timed (hostileRun);
            o += benchtiming::timed (ordinaryRun);
        }
        else
        {
            o += benchtiming::timed (ordinaryRun);
            h += benchtiming::timed (hostileRun);
        }
    }
    state.counters["hostile_ms"] = 1000.0 * h / (double) state.iterations();
    state.counters["ordinary_ms"] = 1000.0 * o / (double) state.iterations();
    state.counters["vs_ordinary"] = h / o;
}

void ReadHostileJson (benchmark::State& state)
{
    const int shape = (int) state.range (0);
    state.SetLabel (shapeNames[shape]);
    const auto bad = hostile (shape, listBytes);
    const auto good = ordinaryPayload (listBytes);
    const auto read = [] (const std::string& text)
    {
        auto json = readJson (text.data(), text.size(), maxJsonDepth, maxJsonMembers);
        if (! json)
        {
            std::fprintf (stderr, "refused a document of %zu bytes\n", text.size());
            std::abort();
        }
        benchmark::DoNotOptimize (json);
    };
    alternate (state, [&] { read (bad); }, [&] { read (good); });
}
BENCHMARK (ReadHostileJson)->DenseRange (0, 6)->Unit (benchmark::kMillisecond);

void OpenHostileList (benchmark::State& state)
{
    const int shape = (int) state.range (0);
    state.SetLabel (shapeNames[shape]);
    const auto bad = hostileDocument (shape);
    const auto& good = ordinaryList();
    const auto& key = signer().publicKey;
    alternate (state,
               [&] {
                   const auto opened = openManifest (bad.data(), bad.size(), key);
                   if (opened.refusal != badSignature)
                   {
                       std::fprintf (stderr, "%s\n", opened.why.toRawUTF8());
                       std::abort();
                   }
               },
               [&] {
                   const auto opened = openManifest (good.data(), good.size(), key);
                   if (opened.refusal != none)
                   {
                       std::fprintf (stderr, "%s\n", opened.why.toRawUTF8());
                       std::abort();
                   }
               });
}
BENCHMARK (OpenHostileList)->DenseRange (0, 6)->Unit (benchmark::kMillisecond);

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap in use after one hostile list of 100 000 distinct names, and growth per list over the
// next 999, each with names of its own. Counters: first_kib, growth_bytes_per_list and
// vs_list_size (growth per list / the list's size).
void HostileListsMemory (benchmark::State& state)
{
    const auto& key = signer().publicKey;
    for (auto _ : state)
    {
        const auto open = [&key] (uint32_t seed)
        {
            const auto list = hostileDocument (0, seed);
            benchmark::DoNotOptimize (openManifest (list.data(), list.size(), key));
        };
        malloc_trim (0);
        const auto before = heapInUse();
        open (0);
        malloc_trim (0);
        const auto first = heapInUse();
        for (uint32_t seed = 1; seed < 1000; ++seed)
            open (seed);
        malloc_trim (0);
        const auto last = heapInUse();
        state.counters["first_kib"] = ((double) first - (double) before) / 1024.0;
        state.counters["growth_bytes_per_list"] = ((double) last - (double) first) / 999.0;
        state.counters["vs_list_size"] = ((double) last - (double) first) / 999.0 / (double) listBytes;
    }
}
BENCHMARK (HostileListsMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
