// The cost of loading a preset file or a host state of the largest size the loaders take,
// whatever the text holds: each hostile 1 MiB document is loaded alternately with a 1 MiB
// document of ordinary content in the same loop, and the ratio of their times is reported
// ("vs_ordinary"; the goal is at most 2). BM_TypicalPresetLoad times the plug-in's own preset
// file against one state save as its baseline, and BM_HostileLoadMemory reports how much the
// process grew over 1000 hostile loads of names never seen before.
#include "bench/BenchTiming.h"
#include "processor/HostStateReader.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{
    constexpr size_t targetBytes = 1048576 - 64;  // the limit, less room for the wrapper's text

    // Repeats unit (i) until the document reaches targetBytes; head and tail around it.
    std::string filled (const std::string& head, const std::function<std::string (int)>& unit, const std::string& tail)
    {
        std::string t = head;
        for (int i = 0;; ++i)
        {
            auto u = unit (i);
            if (t.size() + u.size() + tail.size() > targetBytes)
                break;
            t += u;
        }
        return t + tail;
    }

    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string presetRoot = "<SpectrumAnalyzer program=\"3\" product=\"SpectrumAnalyzer\" productName=\"Veyrant "
                                   "Spectrum Analyzer\" presetFormat=\"1\" presetName=\"x\">\n";
    const std::string rootEnd = "</SpectrumAnalyzer>\n";
    const char* const ids[] = { "bypass", "peak", "range", "ref", "resolution", "source", "speed", "tilt" };

    // What the plug-in writes, its parameter rows repeated: every element is one the loaders
    // keep, so this is the most they build from a file of this size.
    std::string ordinary (const std::string& root)
    {
        return filled (xmlHead + root, [] (int i) { return "  <PARAM id=\"" + std::string (ids[i % 8]) + "\" value=\"1.5\"/>\n"; }, rootEnd);
    }

    // A name never used before, renewed before every load: a placeholder of eight characters that
    // Doc::renew overwrites with a serial number, so no load meets a name an earlier one met
    // (as a long-running host meets new names).
    const std::string slot = "~~~~";
    std::string fresh (const char* prefix) { return prefix + slot; }

    std::string attributes (int count, const char* prefix)
    {
        std::string t;
        for (int i = 0; i < count; ++i)
            t += " " + fresh (prefix) + "=\"\"";
        return t;
    }

    struct Doc
    {
        std::string text;
        std::vector<size_t> slots;

        explicit Doc (std::string t) : text (std::move (t))
        {
            for (auto at = text.find (slot); at != std::string::npos; at = text.find (slot, at + slot.size()))
                slots.push_back (at);
            renew();
        }

        void renew()
        {
            // Letters only, so that a slot alone is a name: 52^4 names before they repeat.
            static juce::uint64 serial = 0;
            static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
            for (auto at : slots)
            {
                auto n = serial++;
                for (int i = (int) slot.size() - 1; i >= 0; --i, n /= 52)
                    text[at + (size_t) i] = letters[n % 52];
            }
        }
    };

    std::string nested (int levels)
    {
        std::string t;
        for (int i = 0; i < levels; ++i)
            t += "<a>";
        for (int i = 0; i < levels; ++i)
            t += "</a>";
        return t;
    }

    // The shape that holds as many distinct names as a loader reads whole.
    const char* const mostNames = "distinct names to the counts taken, then white space";

    struct Hostile
    {
        const char* name;
        std::function<std::string (const std::string& root)> make;
    };

    std::string rows (const std::string& root, const std::function<std::string (int)>& unit)
    {
        return filled (xmlHead + root, unit, rootEnd);
    }

    std::string id (int i) { return ids[i % 8]; }

    // Every shape that costs a loader most per byte: unknown names everywhere the format lets
    // them in, elements as short as they come, the deepest nesting taken, the elements built
    // for any name, text the parser must decode, and what the fuzz programs' mutations favour.
    const std::vector<Hostile>& hostiles()
    {
        static const std::vector<Hostile> all {
            { "distinct element names", [] (const std::string& r) { return rows (r, [] (int) { return "<" + fresh ("") + "/>"; }); } },
            { "distinct attribute names", [] (const std::string& r) { return rows (r, [] (int) { return "<x" + attributes (64, "") + "/>"; }); } },
            { "distinct attributes on kept rows", [] (const std::string& r) { return rows (r, [] (int i) { return "<PARAM id=\"" + id (i) + "\" value=\"1\"" + attributes (62, "b") + "/>"; }); } },
            { "shortest elements", [] (const std::string& r) { return rows (r, [] (int) { return std::string ("<a/>"); }); } },
            { "deepest nesting taken", [] (const std::string& r) { return rows (r, [] (int) { return nested (31); }); } },
            { "any-name rows with an id", [] (const std::string& r) { return rows (r, [] (int i) { return "<" + fresh ("c") + " id=\"" + id (i) + "\"/>"; }); } },
            { "unknown ids", [] (const std::string& r) { return rows (r, [] (int) { return "<PARAM id=\"" + fresh ("p") + "\" value=\"1\"/>"; }); } },
            { "character references", [] (const std::string& r) { return rows (r, [] (int i) { return "<PARAM id=\"" + id (i) + "\" value=\"&#233;&#x10FFFF;&amp;&#233;&#x10FFFF;&amp;\"/>"; }); } },
            { "line breaks", [] (const std::string& r) { return rows (r, [] (int) { return std::string ("\r\n"); }); } },
            { "character references between elements", [] (const std::string& r) { return rows (r, [] (int) { return std::string ("&#10;&#x41;&lt;"); }); } },
            { "comments and instructions", [] (const std::string& r) { return rows (r, [] (int) { return std::string ("<!--c--><?p d?>"); }); } },
            { "mappings of any name", [] (const std::string& r) { return filled (xmlHead + r + "<MIDI_MAPPINGS>", [] (int) { return "<" + fresh ("m") + " cc=\"1\" ch=\"1\" param=\"tilt\"/>"; }, "</MIDI_MAPPINGS>" + rootEnd); } },
            { mostNames, [] (const std::string& r)
              {
                  std::string t = xmlHead + r;
                  for (int i = 0; i < 8150; ++i)
                      t += "<" + fresh ("") + attributes (3, "") + "/>";
                  return t + std::string (targetBytes - t.size() - rootEnd.size(), ' ') + rootEnd;
              } },
            { "compare slot entries", [] (const std::string& r) { return filled (xmlHead + r + "<COMPARE active=\"B\"><OTHER preset=\"program:1\">", [] (int) { return "<P id=\"" + fresh ("q") + "\" v=\"0.5\"/>"; }, "</OTHER></COMPARE>" + rootEnd); } },
        };
        return all;
    }

    const std::string stateRoot = "<SpectrumAnalyzer program=\"3\">\n";

    // One load through the road a host or a user takes.
    struct Roads
    {
        SPCZProcessor processor;
        juce::TemporaryFile folder;

        Roads() { folder.getFile().createDirectory(); }
        ~Roads() { folder.getFile().deleteRecursively(); }

        void loadState (const std::string& text)
        {
            const auto m = spcz::hoststate::wrapText (text.data(), text.size());
            benchmark::DoNotOptimize (processor.restoreHostState (m.getData(), (int) m.getSize()));
        }

        juce::File write (const char* name, const std::string& text)
        {
            auto f = folder.getFile().getChildFile (name);
            f.replaceWithData (text.data(), text.size());
            return f;
        }

        void loadPreset (const juce::File& f)
        {
            benchmark::DoNotOptimize (SPCZPresetFile::load (processor, f).ok);
        }
    };

    // A hostile document and an ordinary one of the same size (the format's own rows repeated, as
    // the plug-in writes them: refused, like most hostile ones, where the element count runs
    // out), loaded alternately; the hostile one's names are renewed (untimed) before each load.
    void BM_HostileLoad (benchmark::State& state)
    {
        const auto& h = hostiles()[(size_t) state.range (0)];
        const bool preset = state.range (1) != 0;
        const auto& root = preset ? presetRoot : stateRoot;
        Doc hostile (h.make (root));
        const auto plain = ordinary (root);
        Roads roads;
        const auto plainFile = roads.write ("Plain.spectrumpreset", plain);
        double hostileTime = 0, plainTime = 0;

        for (auto _ : state)
        {
            hostile.renew();
            const auto hostileFile = preset ? roads.write ("Hostile.spectrumpreset", hostile.text) : juce::File();
            hostileTime += benchtiming::timed ([&] { preset ? roads.loadPreset (hostileFile) : roads.loadState (hostile.text); });
            plainTime += benchtiming::timed ([&] { preset ? roads.loadPreset (plainFile) : roads.loadState (plain); });
        }

        state.SetLabel (std::string (preset ? "preset: " : "state: ") + h.name);
        state.counters["hostile_ms"] = 1000.0 * hostileTime / (double) state.iterations();
        state.counters["ordinary_ms"] = 1000.0 * plainTime / (double) state.iterations();
        state.counters["vs_ordinary"] = hostileTime / plainTime;
        state.counters["bytes"] = (double) hostile.text.size();
    }
    BENCHMARK (BM_HostileLoad)
        ->ArgsProduct ({ benchmark::CreateDenseRange (0, 13, 1), { 0, 1 } })
        ->Iterations (12)
        ->Unit (benchmark::kMillisecond);

    // The plug-in's own preset file, as "Load preset" reads it, against one state save (the
    // host's own request, of about the same work) in the same loop.
    void BM_TypicalPresetLoad (benchmark::State& state)
    {
        Roads roads;
        const auto f = roads.folder.getFile().getChildFile ("Typical.spectrumpreset");
        if (! SPCZPresetFile::save (roads.processor, f).ok)
            return state.SkipWithError ("the preset was not saved");

        double load = 0, save = 0;
        for (auto _ : state)
        {
            load += benchtiming::timed ([&] { roads.loadPreset (f); });
            save += benchtiming::timed ([&] { juce::MemoryBlock m; roads.processor.getStateInformation (m); benchmark::DoNotOptimize (m.getData()); });
        }

        state.counters["load_ms"] = 1000.0 * load / (double) state.iterations();
        state.counters["state_save_ms"] = 1000.0 * save / (double) state.iterations();
        state.counters["vs_state_save"] = load / save;
    }
    BENCHMARK (BM_TypicalPresetLoad)->Unit (benchmark::kMicrosecond);

    // Bytes of the heap in use, after the allocator has given back what it can.
    size_t heapBytes()
    {
        malloc_trim (0);
        return mallinfo2().uordblks;
    }

    size_t residentBytes()
    {
        std::ifstream statm ("/proc/self/statm");
        size_t pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * (size_t) sysconf (_SC_PAGESIZE);
    }

    // 1000 loads through each road of a 1 MiB document that holds as many names never seen before
    // as a loader reads whole: what the process holds (resident, and the heap in use) afterwards
    // against what it held after the first ten.
    void BM_HostileLoadMemory (benchmark::State& state)
    {
        const auto& shape = *std::find_if (hostiles().begin(), hostiles().end(),
                                           [] (const Hostile& h) { return std::string_view (h.name) == mostNames; });
        Doc stateDoc (shape.make (stateRoot)), presetDoc (shape.make (presetRoot));
        Roads roads;
        size_t before = 0, after = 0, heapBefore = 0, heapAfter = 0;

        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i)
            {
                if (i == 10)
                {
                    heapBefore = heapBytes();
                    before = residentBytes();
                }

                stateDoc.renew();
                roads.loadState (stateDoc.text);
                presetDoc.renew();
                roads.loadPreset (roads.write ("Names.spectrumpreset", presetDoc.text));
            }
            heapAfter = heapBytes();
            after = residentBytes();
        }

        state.counters["names_per_load"] = (double) (stateDoc.slots.size() + presetDoc.slots.size());
        state.counters["rss_before_mib"] = (double) before / 1048576.0;
        state.counters["rss_after_mib"] = (double) after / 1048576.0;
        state.counters["growth"] = (double) after / (double) before;
        state.counters["heap_growth_per_load_bytes"] = ((double) heapAfter - (double) heapBefore) / 990.0;
    }
    BENCHMARK (BM_HostileLoadMemory)->Iterations (1)->Unit (benchmark::kSecond);
}
