// Mends the LV2 description (dsp.ttl) that the framework's LV2 helper writes into the bundle, right
// after it writes it:
//  - the scale points of discrete parameters carry normalised values (0, 0.5, 1) while their
//    minimum, maximum and default are plain (0 to 2): each point gets its plain value, so a host
//    that matches values against points finds them;
//  - the ports of every input group other than the main input get lv2:isSideChain, so hosts offer
//    them as a sidechain rather than as more main inputs;
//  - every port group gets an rdfs:label beside its lv2:name, the property hosts read for it;
//  - each audio port is named after its group and channel ("Input L", "Sidechain R", "Output L")
//    in place of the framework's "Audio In 3" or "Audio Out 1", so hosts show what the VST3 shows;
//    the port symbols, which hosts store in their sessions, stay as they are;
//  - the plug-in's class gets lv2:AnalyserPlugin beside lv2:Plugin, so hosts file it as an
//    analyser;
//  - a maintainer homepage or mailbox written as the empty IRI <> (no website or address given)
//    is dropped: it resolves to the description file itself, which hosts then show as the
//    author's address.
// Usage: veyrant-lv2ttl <bundle folder or dsp.ttl> [plug-in URI]. It rewrites the file in place
// (through a temporary file) and fails, leaving the file as it was, when the description does not
// have the shape it expects. Given the URI, it first checks that the bundle's manifest.ttl
// declares that plug-in, so a bundle that LV2 hosts would find empty (the framework falls back
// to the product's name, which is no IRI, when the URI does not reach it) fails the build.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string marker = "# Scale points, sidechain marks, group labels, port names, class and maintainer addresses mended by the build.";

std::optional<double> numberAfter (const std::string& line, const std::string& key)
{
    const std::regex pattern ("^\\s*" + key + "\\s+([-+0-9.eE]+)\\b");
    std::smatch m;
    if (! std::regex_search (line, m, pattern))
        return std::nullopt;
    try
    {
        return std::stod (m[1].str());
    }
    catch (...)
    {
        return std::nullopt;
    }
}

bool isIntegral (double v) { return std::isfinite (v) && v == std::floor (v); }

std::string format (double v)
{
    if (isIntegral (v) && std::abs (v) < 1.0e15)
    {
        std::ostringstream os;
        os << static_cast<long long> (v);
        return os.str();
    }
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", v);
    return text;
}

struct Failure
{
    std::string what;
};

// A parameter's lines from "plug:<id>" / "\ta lv2:Parameter ;" to its closing " .".
void mendScalePoints (std::vector<std::string>& lines, size_t first, size_t last, int& mended)
{
    std::optional<double> lo, hi;
    for (size_t i = first; i <= last; ++i)
    {
        if (auto v = numberAfter (lines[i], "lv2:minimum")) lo = v;
        if (auto v = numberAfter (lines[i], "lv2:maximum")) hi = v;
    }

    const std::regex valueLine ("^(\\s*rdf:value\\s+)([-+0-9.eE]+)(\\s*;\\s*)$");
    std::vector<size_t> points;
    for (size_t i = first; i <= last; ++i)
        if (std::regex_match (lines[i], valueLine))
            points.push_back (i);
    if (points.empty())
        return;
    if (! lo || ! hi || ! (*hi > *lo))
        throw Failure { "a parameter with scale points has no usable minimum and maximum: " + lines[first] };

    // The points are written at the normalised positions k / (n - 1) of a linear, stepped range.
    const bool integers = isIntegral (*lo) && isIntegral (*hi);
    for (auto i : points)
    {
        std::smatch m;
        std::regex_match (lines[i], m, valueLine);
        const double normalised = std::stod (m[2].str());
        if (normalised < 0.0 || normalised > 1.0)
            throw Failure { "a scale point outside 0 to 1 (already plain?): " + lines[i] };
        double plain = *lo + (*hi - *lo) * normalised;
        if (integers)
            plain = std::round (plain);
        lines[i] = m[1].str() + format (plain) + m[3].str();
    }
    ++mended;
}

// The channel a port's lv2:designation names within its group ("L", "R", "C", ...), or empty.
std::string channelOf (const std::string& designation)
{
    static const std::vector<std::pair<std::string, std::string>> channels {
        { "left", "L" }, { "right", "R" }, { "center", "C" }, { "side", "S" }, { "lowFrequencyEffects", "LFE" }
    };
    for (const auto& [fragment, name] : channels)
        if (designation == fragment)
            return name;
    return {};
}

// Renames every audio port after its group and channel: "<group name> <channel>", or the port's
// position in its group ("Input 2") when its designation names no channel. Only the lv2:name lines
// change. Returns how many ports were named.
int nameAudioPorts (std::vector<std::string>& lines, const std::map<std::string, std::string>& groupNames)
{
    const std::regex open ("\\[\\s*$"), close ("^\\s*\\]");
    const std::regex nameLine ("^(\\s*lv2:name\\s+)\"[^\"]*\"(\\s*;\\s*)$");
    const std::regex groupLine ("^\\s*pg:group\\s+plug:(\\S+)\\s*;\\s*$");
    const std::regex designationLine ("^\\s*lv2:designation\\s+<http://lv2plug.in/ns/ext/port-groups#(\\w+)>\\s*;\\s*$");
    std::map<std::string, int> positions;
    int named = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].find ("lv2:port") == std::string::npos && lines[i].find ("] , [") == std::string::npos)
            continue;
        if (! std::regex_search (lines[i], open))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && ! std::regex_search (lines[end], close))
            ++end;
        if (end == lines.size())
            throw Failure { "an unterminated port: " + lines[i] };

        bool audio = false;
        std::optional<size_t> name;
        std::string group, channel;
        for (size_t j = i + 1; j < end; ++j)
        {
            std::smatch m;
            audio = audio || lines[j].find ("lv2:AudioPort") != std::string::npos;
            if (std::regex_match (lines[j], nameLine))
                name = j;
            else if (std::regex_match (lines[j], m, groupLine))
                group = m[1].str();
            else if (std::regex_match (lines[j], m, designationLine))
                channel = channelOf (m[1].str());
        }
        if (audio)
        {
            const auto it = groupNames.find (group);
            if (! name || it == groupNames.end())
                throw Failure { "an audio port without a name or outside every named port group: " + lines[i + 1] };
            const int position = ++positions[group];
            std::smatch m;
            std::regex_match (lines[*name], m, nameLine);
            lines[*name] = m[1].str() + "\"" + it->second + " " + (channel.empty() ? std::to_string (position) : channel)
                           + "\"" + m[2].str();
            ++named;
        }
        i = end - 1;  // the closing line may open the next port ("] , [")
    }
    if (named == 0)
        throw Failure { "no audio ports" };
    return named;
}

// The plug-in subject's "a lv2:Plugin ;" becomes "a lv2:Plugin , lv2:AnalyserPlugin ;".
void addAnalyserClass (std::vector<std::string>& lines)
{
    const std::regex classLine ("^(\\s*a\\s+lv2:Plugin)(\\s*;\\s*)$");
    int found = 0;
    for (auto& line : lines)
    {
        std::smatch m;
        if (std::regex_match (line, m, classLine))
        {
            line = m[1].str() + " , lv2:AnalyserPlugin" + m[2].str();
            ++found;
        }
    }
    if (found != 1)
        throw Failure { "not exactly one plug-in class line (\"a lv2:Plugin ;\")" };
}

std::string mend (const std::string& text)
{
    if (text.find (marker) != std::string::npos)
        return text;
    // A description mended by an earlier version of this step has plain scale points already and
    // cannot be mended again: the framework's helper has to write it afresh (relink the LV2 module).
    if (std::regex_search (text.substr (0, text.find ('\n')), std::regex ("^# .* mended by the build\\.$")))
        throw Failure { "mended by an earlier version of this step; rebuild the LV2 target so the description is written afresh" };

    std::vector<std::string> lines;
    {
        std::istringstream in (text);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
    }

    // Parameters and groups: blocks that open with a "plug:" subject and close with " .".
    int parameters = 0;
    std::set<std::string> inputGroups;
    std::vector<std::pair<size_t, std::string>> groupLabels;
    std::map<std::string, std::string> groupNames;  // id -> its lv2:name, without the quotes
    const std::regex subject ("^plug:(\\S+)\\s*$");
    const std::regex groupName ("^(\\s*)lv2:name\\s+(\"[^\"]*\")\\s*;\\s*$");
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::smatch m;
        if (! std::regex_match (lines[i], m, subject))
            continue;
        const auto id = m[1].str();
        size_t end = i;
        while (end < lines.size() && ! std::regex_search (lines[end], std::regex ("\\s\\.\\s*$")))
            ++end;
        if (end == lines.size())
            throw Failure { "an unterminated description block: " + lines[i] };

        const auto kind = i + 1 <= end ? lines[i + 1] : std::string();
        if (kind.find ("a lv2:Parameter") != std::string::npos)
            mendScalePoints (lines, i, end, parameters);
        else if (kind.find ("a pg:InputGroup") != std::string::npos || kind.find ("a pg:OutputGroup") != std::string::npos)
        {
            if (kind.find ("a pg:InputGroup") != std::string::npos)
                inputGroups.insert (id);
            for (size_t j = i + 1; j <= end; ++j)
                if (std::regex_match (lines[j], m, groupName))
                {
                    groupLabels.emplace_back (j, m[1].str() + "rdfs:label " + m[2].str() + " ;");
                    groupNames[id] = m[2].str().substr (1, m[2].str().size() - 2);
                }
        }
        i = end;
    }

    std::smatch m;
    std::string mainInput;
    for (const auto& line : lines)
        if (std::regex_match (line, m, std::regex ("^\\s*pg:mainInput\\s+plug:(\\S+)\\s*;\\s*$")))
            mainInput = m[1].str();
    if (mainInput.empty() || inputGroups.count (mainInput) == 0)
        throw Failure { "no main input group" };

    // Ports: the lines of each "[ ... ]" of lv2:port; a port of a further input group is a sidechain.
    int sidechainPorts = 0;
    const std::regex portGroup ("^(\\s*)pg:group\\s+plug:(\\S+)\\s*;\\s*$");
    std::vector<std::pair<size_t, std::string>> inserts (groupLabels);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (! std::regex_match (lines[i], m, portGroup))
            continue;
        const auto group = m[2].str();
        if (group == mainInput || inputGroups.count (group) == 0)
            continue;
        inserts.emplace_back (i, m[1].str() + "lv2:portProperty lv2:isSideChain ;");
        ++sidechainPorts;
    }

    const int namedPorts = nameAudioPorts (lines, groupNames);
    addAnalyserClass (lines);

    const std::regex emptyAddress ("^\\s*foaf:(homepage|mbox)\\s+<>\\s*;\\s*$");
    std::ostringstream out;
    out << marker << "\n";
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (! std::regex_match (lines[i], emptyAddress))
            out << lines[i] << "\n";
        for (const auto& [after, line] : inserts)
            if (after == i)
                out << line << "\n";
    }
    std::cout << "lv2ttl: " << parameters << " parameters with plain scale points, " << sidechainPorts
              << " sidechain ports, " << groupLabels.size() << " group labels, " << namedPorts
              << " audio ports named, class lv2:AnalyserPlugin\n";
    return out.str();
}
} // namespace

// Whether `manifest` declares `uri`, an absolute IRI, as an lv2:Plugin.
bool declaresPlugin (const std::string& manifest, const std::string& uri)
{
    static const std::regex absoluteIri ("^[A-Za-z][A-Za-z0-9+.-]*:[^\\s<>\"{}|\\\\^`]+$");
    if (! std::regex_match (uri, absoluteIri))
        return false;
    const auto at = manifest.find ("<" + uri + ">");
    if (at == std::string::npos)
        return false;
    const std::regex plugin ("^\\s+a\\s+lv2:Plugin\\b");
    return std::regex_search (manifest.substr (at + uri.size() + 2), plugin);
}

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <bundle folder or dsp.ttl> [plug-in URI]\n";
        return 2;
    }
    fs::path path (argv[1]);
    if (fs::is_directory (path))
        path /= "dsp.ttl";

    if (argc == 3)
    {
        const auto manifestPath = path.parent_path() / "manifest.ttl";
        std::ifstream manifest (manifestPath, std::ios::binary);
        std::stringstream text;
        text << manifest.rdbuf();
        if (! manifest || ! declaresPlugin (text.str(), argv[2]))
        {
            std::cerr << "lv2ttl: " << manifestPath << " does not declare the plug-in <" << argv[2]
                      << ">: LV2 hosts would find no plug-in in this bundle\n";
            return 1;
        }
    }

    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        std::cerr << "lv2ttl: cannot read " << path << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    in.close();

    std::string mended;
    try
    {
        mended = mend (buffer.str());
    }
    catch (const Failure& f)
    {
        std::cerr << "lv2ttl: " << path << ": " << f.what << "\n";
        return 1;
    }
    if (mended == buffer.str())
        return 0;

    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << mended;
        out.flush();
        if (! out)
        {
            std::cerr << "lv2ttl: cannot write " << temporary << "\n";
            fs::remove (temporary);
            return 1;
        }
    }
    std::error_code ec;
    fs::rename (temporary, path, ec);
    if (ec)
    {
        std::cerr << "lv2ttl: cannot replace " << path << ": " << ec.message() << "\n";
        fs::remove (temporary);
        return 1;
    }
    return 0;
}
