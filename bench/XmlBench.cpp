// Reading outside XML: the cost of a host state or preset grows with its size, not with its
// size squared. Each benchmark reports its time per element over a range of element counts
// (and the fitted complexity, which should read O(N)), up to the most elements a document may
// hold.
#include "processor/HostStateReader.h"
#include "processor/SafeXml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    std::string presetWith (int children)
    {
        std::string t = "<SpectrumAnalyzer program=\"1\">";
        for (int i = 0; i < children; ++i)
            t += "<PARAM id=\"p" + std::to_string (i) + "\"/>";
        return t + "</SpectrumAnalyzer>";
    }

    // Many children of one element: the tree must not walk its list for every new child.
    void BM_ParseChildren (benchmark::State& state)
    {
        const auto text = presetWith ((int) state.range (0));
        const spcz::safexml::Shape shape { "SpectrumAnalyzer", { "program" }, { { "PARAM", { "id" }, {} } } };
        for (auto _ : state)
            benchmark::DoNotOptimize (spcz::safexml::parse (text.data(), text.size(), shape));
        state.SetComplexityN (state.range (0));
    }
    BENCHMARK (BM_ParseChildren)->RangeMultiplier (4)->Range (1 << 5, 1 << 11)->Arg (8000)->Complexity();

    // The host state road: unwrap, parse, keep only the format.
    void BM_ReadHostState (benchmark::State& state)
    {
        const auto text = presetWith ((int) state.range (0));
        const auto m = spcz::hoststate::wrapText (text.data(), text.size());
        const juce::StringArray ids { "tilt", "speed", "range", "resolution", "source", "peak", "ref", "bypass" };
        for (auto _ : state)
            benchmark::DoNotOptimize (spcz::hoststate::read (m.getData(), (int) m.getSize(), ids));
        state.SetComplexityN (state.range (0));
    }
    BENCHMARK (BM_ReadHostState)->RangeMultiplier (4)->Range (1 << 5, 1 << 11)->Arg (8000)->Complexity();
}
