// Reading received JSON: the cost of a document grows with its size, not with its size squared,
// however its members are arranged (the fitted complexity should read O(N)), up to the size of
// the largest reply; and a typical update list next to the framework's own parser on the same
// text, as the baseline.
#include "update/JsonReader.h"
#include "update/UpdateList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    using talmsamples::update::maxJsonDepth;
    using talmsamples::update::maxJsonMembers;

    std::string objectOf (int members, int firstKey)
    {
        std::string t = "{";
        for (int i = 0; i < members; ++i)
            t += (i > 0 ? ",\"k" : "\"k") + std::to_string (firstKey + i) + "\":" + std::to_string (i);
        return t + "}";
    }

    // `n` members in all, in objects as full as the reader allows.
    std::string fullObjects (int n)
    {
        std::string t = "[";
        for (int done = 0; done < n; done += maxJsonMembers)
            t += (done > 0 ? "," : "") + objectOf (std::min (maxJsonMembers, n - done), done);
        return t + "]";
    }

    void read (benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
        {
            auto v = talmsamples::update::readJson (text.data(), text.size(), maxJsonDepth, maxJsonMembers);
            if (! v)
                state.SkipWithError ("refused");
            benchmark::DoNotOptimize (v);
        }
        state.SetComplexityN (state.range (0));
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }

    void BM_ReadJsonMembers (benchmark::State& state)
    {
        read (state, fullObjects ((int) state.range (0)));
    }
    BENCHMARK (BM_ReadJsonMembers)->RangeMultiplier (4)->Range (1 << 10, 1 << 16)->Complexity();

    void BM_ReadJsonArray (benchmark::State& state)
    {
        std::string t = "[0";
        for (int i = 1; i < state.range (0); ++i)
            t += ",\"s\"";
        read (state, t + "]");
    }
    BENCHMARK (BM_ReadJsonArray)->RangeMultiplier (4)->Range (1 << 12, 1 << 18)->Complexity();

    std::string typicalList()
    {
        std::string t = R"({"schema": 1, "issued": "2026-12-01", "allowed_hosts": ["downloads.talmsamples.com"], "products": {)";
        for (int p = 0; p < 8; ++p)
        {
            t += (p > 0 ? ",\"Product" : "\"Product") + std::to_string (p)
               + R"(": {"name": "Product \u00e9", "notes": "Faster drawing.\nA new colour.", "page": "https://talmsamples.com/p", "version": "1.2.3", "platforms": {)";
            for (const char* platform : { "linux-x64", "mac-universal", "win-x64" })
                t += std::string (platform[0] == 'l' ? "\"" : ",\"") + platform
                   + R"(": {"url": "https://downloads.talmsamples.com/p/x", "size": 123456789, "sha256": "abababababababababababababababababababababababababababababababab", "min_os": "12"})";
            t += "}}";
        }
        return t + "}}";
    }

    void BM_ReadTypicalList (benchmark::State& state)
    {
        const auto text = typicalList();
        for (auto _ : state)
            benchmark::DoNotOptimize (talmsamples::update::readJson (text.data(), text.size(), maxJsonDepth, maxJsonMembers));
    }
    BENCHMARK (BM_ReadTypicalList);

    // Baseline: the framework's parser on the same text.
    void BM_FrameworkParseTypicalList (benchmark::State& state)
    {
        const juce::String text (typicalList());
        for (auto _ : state)
            benchmark::DoNotOptimize (juce::JSON::parse (text));
    }
    BENCHMARK (BM_FrameworkParseTypicalList);
}
