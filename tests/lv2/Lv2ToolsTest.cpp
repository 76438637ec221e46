// Debian's lilv tools on the built bundle, with LV2_PATH pointing only at it.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace
{
using namespace lv2test;

// Runs command-line tools as child processes and checks their exit codes and printed text. For
// lv2info, parse() first splits the output into general lines, preset names and one block of text
// per port, so a check can ask about a single port. The tests with lilv's tools only read the
// built bundle. The last test alters a manifest, so it works on a copy in the temporary folder and
// leaves the build untouched.
const std::string uri = "http://talmsamples.com/plugins/spectrum-analyzer";

std::map<std::string, std::string> lv2Path() { return { { "LV2_PATH", SPCZ_LV2_PATH } }; }

// lv2info's "Port N:" sections by symbol, and its preset names.
struct Info
{
    std::map<std::string, std::string> ports;
    std::vector<std::string> presets;
    // Holds the lines that belong to neither the presets nor a port.
    std::string head;
};

// Walks the lines with two flags. A preset list ends at a blank line, after which lines count as
// general again, but once the first port header is seen everything that follows is port text.
Info parse (const std::string& text)
{
    Info info;
    std::istringstream in (text);
    std::string line, current, symbol;
    bool inPresets = false, inPorts = false;
    // A section's symbol is known only after its header has passed, so the text is gathered first
    // and stored when the section ends. On the first header there is no symbol yet and nothing is
    // stored.
    auto flush = [&]
    {
        if (! symbol.empty())
            info.ports[symbol] = current;
        current.clear();
        symbol.clear();
    };
    while (std::getline (in, line))
    {
        // rfind with position 0 matches only at the start of the line, so the same words further
        // in do not open a section.
        if (line.rfind ("\tPort ", 0) == 0)
        {
            flush();
            inPorts = true;
            inPresets = false;
            continue;
        }
        if (inPorts)
        {
            current += line + "\n";
            const auto at = line.find ("Symbol:");
            // The 7 is the length of "Symbol:", so the search for the name starts just after the
            // colon and skips the padding.
            if (at != std::string::npos)
                symbol = line.substr (line.find_first_not_of (" \t", at + 7));
            continue;
        }
        if (line.find ("Presets:") != std::string::npos)
        {
            inPresets = true;
            continue;
        }
        if (inPresets)
        {
            const auto first = line.find_first_not_of (" \t");
            if (first == std::string::npos)
                inPresets = false;
            else
                info.presets.push_back (line.substr (first));
            continue;
        }
        info.head += line + "\n";
    }
    // No header follows the last port, so it has to be stored here.
    flush();
    return info;
}

TEST (Lv2Tools, Lv2lsListsThePluginUri)
{
    const auto r = run ({ "lv2ls" }, lv2Path());
    ASSERT_TRUE (r.finished);
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // Comparing the whole output also proves that no other plug-in was found on the path.
    EXPECT_EQ (r.output, uri + "\n");
}

TEST (Lv2Tools, Lv2infoShowsThePortsTheFifteenPresetsAndTheSidechain)
{
    const auto r = run ({ "lv2info", uri }, lv2Path());
    ASSERT_TRUE (r.finished);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto info = parse (r.output);

    // A missing port gives false as well, so the EXPECT_FALSE for the main inputs means something
    // only together with the line before it, which shows that the port exists.
    const auto has = [&] (const std::string& symbol, const std::string& text)
    {
        const auto it = info.ports.find (symbol);
        return it != info.ports.end() && it->second.find (text) != std::string::npos;
    };
    const std::string audio = "lv2core#AudioPort", input = "lv2core#InputPort", output = "lv2core#OutputPort";
    const std::string sidechain = "lv2core#isSideChain";
    for (const auto* main : { "audio_in_1", "audio_in_2" })
    {
        EXPECT_TRUE (has (main, audio) && has (main, input)) << main;
        EXPECT_FALSE (has (main, sidechain)) << main;
    }
    for (const auto* side : { "audio_in_3", "audio_in_4" })
    {
        EXPECT_TRUE (has (side, audio) && has (side, input)) << side;
        EXPECT_TRUE (has (side, sidechain)) << side << ":\n" << info.ports.count (side);
    }
    for (const auto* out : { "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (has (out, audio) && has (out, output)) << out;
    EXPECT_TRUE (has ("in", "atom#AtomPort") && has ("in", input));
    // Seven of these ports are checked by symbol above; the total also notices when one of the
    // others is added or lost.
    EXPECT_EQ (info.ports.size(), 11u) << r.output;

    EXPECT_EQ (info.presets.size(), 15u) << r.output;
    EXPECT_NE (std::find (info.presets.begin(), info.presets.end(), "Init"), info.presets.end());
    EXPECT_NE (info.head.find ("buf-size#boundedBlockLength"), std::string::npos);
}

// Hosts list the audio ports by name: each says its bus and channel, as the VST3's buses do, while
// the symbols that sessions store stay the framework's.
TEST (Lv2Tools, Lv2infoNamesTheAudioPortsByBusAndChannel)
{
    const auto r = run ({ "lv2info", uri }, lv2Path());
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto info = parse (r.output);
    const std::pair<const char*, const char*> names[] = {
        { "audio_in_1", "Input L" },     { "audio_in_2", "Input R" },
        { "audio_in_3", "Sidechain L" }, { "audio_in_4", "Sidechain R" },
        { "audio_out_1", "Output L" },   { "audio_out_2", "Output R" },
    };
    for (const auto& [symbol, name] : names)
    {
        const auto it = info.ports.find (symbol);
        ASSERT_NE (it, info.ports.end()) << symbol;
        std::string shown;
        std::istringstream lines (it->second);
        for (std::string line; std::getline (lines, line);)
            if (const auto at = line.find ("Name:"); at != std::string::npos)
                shown = line.substr (line.find_first_not_of (" \t", at + 5));
        EXPECT_EQ (shown, name) << symbol;
    }
}

// With the LV2 core description in the path (as every host has it), lilv files the plug-in under
// its class: an analyser, not the bare "Plugin".
TEST (Lv2Tools, Lv2infoFilesThePluginAsAnAnalyser)
{
    ASSERT_TRUE (std::filesystem::exists ("/usr/lib/lv2/core.lv2/manifest.ttl")) << "lv2-dev installs the core description";
    const auto r = run ({ "lv2info", uri }, { { "LV2_PATH", std::string (SPCZ_LV2_PATH) + ":/usr/lib/lv2" } });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (parse (r.output).head.find ("\tClass:             Analyser Plugin\n"), std::string::npos) << r.output;
}

// The maintainer has no address or website: no line may show the description file as one.
TEST (Lv2Tools, Lv2infoShowsNoDescriptionFileAsTheAuthorsAddress)
{
    const auto r = run ({ "lv2info", uri }, lv2Path());
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto info = parse (r.output);
    // "Author:" with its colon cannot match "Author Email:" or "Author Homepage:", so this shows
    // that the author's name is still printed while the two lines below must be absent.
    EXPECT_NE (info.head.find ("Author:"), std::string::npos) << info.head;
    EXPECT_EQ (info.head.find ("Author Email:"), std::string::npos) << info.head;
    EXPECT_EQ (info.head.find ("Author Homepage:"), std::string::npos) << info.head;
}
} // namespace

// The build's step refuses a bundle whose manifest does not declare the plug-in's URI (as when the
// framework falls back to the product's name), so such a bundle never leaves the build.
TEST (Lv2Tools, TheBuildStepRefusesAManifestWithoutThePluginUri)
{
    namespace fs = std::filesystem;
    const fs::path built = fs::path (SPCZ_LV2_PATH) / "Veyrant Spectrum Analyzer.lv2";
    // The process id keeps test runs at the same time out of each other's folder. A leftover with
    // the same name is removed first, because copy_file throws when the target exists.
    const fs::path bundle = fs::temp_directory_path() / ("spcz-lv2ttl-" + std::to_string (::getpid()) + ".lv2");
    fs::remove_all (bundle);
    fs::create_directories (bundle);
    for (const char* name : { "manifest.ttl", "dsp.ttl" })
        fs::copy_file (built / name, bundle / name);

    // The unchanged copy must pass first, so that the refusal below can only come from the edited
    // manifest.
    const auto ok = run ({ SPCZ_LV2TTL, bundle.string(), uri });
    EXPECT_EQ (ok.exitCode, 0) << ok.output;

    std::ifstream in (bundle / "manifest.ttl");
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    auto manifest = text.str();
    // Only the opening bracket and the URI are replaced, so a closing bracket or a longer path
    // after them stays. The new text does not contain the search text, so the loop ends.
    for (auto at = manifest.find ("<" + uri); at != std::string::npos; at = manifest.find ("<" + uri, at))
        manifest.replace (at, uri.size() + 1, "<Veyrant Spectrum Analyzer");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream (bundle / "manifest.ttl") << manifest;

    const auto refused = run ({ SPCZ_LV2TTL, bundle.string(), uri });
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_NE (refused.output.find ("LV2 hosts would find no plug-in in this bundle"), std::string::npos) << refused.output;

    // The edited manifest now contains this very name, yet the tool must still refuse it as an
    // argument.
    const auto notAnIri = run ({ SPCZ_LV2TTL, bundle.string(), "Veyrant Spectrum Analyzer" });
    EXPECT_EQ (notAnIri.exitCode, 1) << notAnIri.output;
    fs::remove_all (bundle);
}
