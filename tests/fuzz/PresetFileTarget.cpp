// A user preset file: the bytes are written to a ".spectrumpreset" file and loaded as the
// editor's "Load preset" does. A refused file changes nothing and says why; an accepted one
// leaves legal settings that save to a file which loads back to the same settings.
#include "processor/PresetFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***) { return fuzz::initialiseWithProcessor(); }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::freshProcessor();

    static const auto folder = SPCZPresetFile::ensureDefaultFolder();
    const auto file = folder.getChildFile ("input.spectrumpreset");
    const auto copy = folder.getChildFile ("saved.spectrumpreset");
    fuzz::require (file.replaceWithData (data, size), "the input file could not be written");

    const auto before = fuzz::values (p);
    const auto outcome = SPCZPresetFile::load (p, file);

    if (! outcome.ok)
    {
        fuzz::require (outcome.message.isNotEmpty(), "a refused preset gives no reason");
        fuzz::require (fuzz::values (p) == before, "a refused preset changed the settings");
        return 0;
    }

    fuzz::requireLegal (p);
    const auto loaded = fuzz::values (p);

    copy.deleteFile();
    const auto saved = SPCZPresetFile::save (p, copy);
    fuzz::require (saved.ok, "an accepted preset could not be saved again");

    fuzz::resetToBaseline();
    const auto again = SPCZPresetFile::load (p, saved.file);
    fuzz::require (again.ok, "a preset saved after an accepted one is refused");
    fuzz::require (fuzz::values (p) == loaded, "a saved preset loads back different settings");
    fuzz::requireStateRoundTrip (p);
    return 0;
}
