// Runs inputs through a fuzz target without the fuzzer: each argument is a file or a folder of
// files (the committed seeds and the inputs of past findings). Exits non-zero when a target's
// check fails (it aborts) or when there was nothing to run.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t);

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File f (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (f.isDirectory())
            inputs.addArray (f.findChildFiles (juce::File::findFiles, true));
        else if (f.existsAsFile())
            inputs.add (f);
    }

    std::sort (inputs.begin(), inputs.end());
    for (const auto& f : inputs)
    {
        juce::MemoryBlock bytes;
        if (! f.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", f.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", f.getFileName().toRawUTF8());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::printf ("%d inputs ran\n", inputs.size());
    return inputs.isEmpty() ? 1 : 0;
}
