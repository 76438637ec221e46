// A user preset file, loaded as the editor's "Load preset" does. The first byte chooses what the
// rest is: even (as a document's first byte "<" is), the file's bytes; odd, the file's name, with
// a good preset in it. A refused file changes nothing and says why; an accepted one leaves legal
// settings that save to a file which loads back to the same settings, and a state that loads
// back to itself, also after a learn.
#include "processor/PresetFile.h"
#include "processor/XmlText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* const goodPreset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SpectrumAnalyzer program=\"2\" product=\"SpectrumAnalyzer\">\n"
    "  <PARAM id=\"tilt\" value=\"1.5\"/>\n"
    "</SpectrumAnalyzer>\n";

// A file name of these bytes, as any program may have made it: every byte but the separator and
// zero, at most 240 of them (a file name holds 255 bytes, the extension taking 15).
std::string nameFrom (const uint8_t* data, size_t size)
{
    std::string name;
    for (size_t i = 0; i < size && name.size() < 240; ++i)
        if (data[i] != '/' && data[i] != 0)
            name += (char) data[i];
    return name + SPCZPresetFile::extension;
}

// The file of that name with a good preset in it. Its path goes into `path`, for removing it
// without the framework's string functions.
juce::File fileNamed (const juce::File& folder, const std::string& name, std::string& path)
{

    path = std::string (folder.getFullPathName().toRawUTF8()) + "/" + name;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fuzz::require (fd >= 0, "the named file could not be made");
    const auto length = std::strlen (goodPreset);
    fuzz::require (::write (fd, goodPreset, length) == (ssize_t) length, "the named file could not be written");
    ::close (fd);
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) { return fuzz::initialiseWithProcessor(); }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::freshProcessor();

    static const auto folder = SPCZPresetFile::ensureDefaultFolder();
    static const auto named = [] { auto f = folder.getChildFile ("named"); f.createDirectory(); return f; }();
    static const auto copies = [] { auto f = folder.getChildFile ("copies"); f.createDirectory(); return f; }();

    const bool byName = size > 0 && (data[0] & 1) != 0;
    juce::File file;
    std::string namedPath;

    // A name that is not whole UTF-8 must not meet the framework's string functions, so the
    // named file is removed by its bytes, and only a loaded one is looked at further.
    struct Remove
    {
        std::string& path;
        ~Remove() { if (! path.empty()) ::unlink (path.c_str()); }
    } remove { namedPath };

    if (byName)
    {
        // The framework's own File constructor can loop forever or read past the end of a path
        // that is not whole UTF-8, before the preset code sees it; such a path is refused as
        // soon as it reaches the preset code (a unit test covers that), so it ends here.
        const auto name = nameFrom (data + 1, size - 1);
        if (! spcz::xmltext::isWholeUtf8 (name.c_str()))
            return 0;
        file = fileNamed (named, name, namedPath);
    }
    else
    {
        file = folder.getChildFile ("input.spectrumpreset");
        fuzz::require (file.replaceWithData (data, size), "the input file could not be written");
    }

    const auto before = fuzz::values (p);
    const auto outcome = SPCZPresetFile::load (p, file);

    if (! outcome.ok)
    {
        fuzz::require (outcome.message.isNotEmpty(), "a refused preset gives no reason");
        fuzz::require (fuzz::values (p) == before, "a refused preset changed the settings");
        return 0;
    }

    fuzz::requireLegal (p);
    fuzz::require (spcz::xmltext::isClean (p.userPresetName.get()), "a loaded preset's name is not clean");
    const auto loaded = fuzz::values (p);
    const juce::String name = p.userPresetName;

    // Saved under the same file name elsewhere (by name) or as a copy.
    const auto copy = byName ? juce::File (copies.getFullPathName() + "/" + file.getFileName())
                             : folder.getChildFile ("saved.spectrumpreset");
    copy.deleteFile();
    const auto saved = SPCZPresetFile::save (p, copy);
    if (! saved.ok)
        std::fprintf (stderr, "%s\n", saved.message.toRawUTF8());
    fuzz::require (saved.ok, "an accepted preset could not be saved again");
    if (byName)
        fuzz::require (p.userPresetName.get() == name, "saving under the same file name changed the preset's name");

    // The name travels in the other compare slot's tag: the state still loads back to itself.
    p.selectCompareSlot (SPCZProcessor::B);
    fuzz::requireStateRoundTrip (p);
    fuzz::learnFrom (p, data, size);

    fuzz::resetToBaseline();
    const auto again = SPCZPresetFile::load (p, saved.file);
    fuzz::require (again.ok, "a preset saved after an accepted one is refused");
    fuzz::require (fuzz::values (p) == loaded, "a saved preset loads back different settings");
    fuzz::requireStateRoundTrip (p);
    saved.file.deleteFile();
    return 0;
}
