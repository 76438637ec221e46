// veyrant-host: runs the plug-in as a host does, without a DAW. See --help.
#include "tools/host/HostOptions.h"
#include "tools/host/RunLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <exception>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Starts at 1 to leave out the program name. Arguments are read as UTF-8, so file names
    // outside ASCII survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = host::parseOptions (args);
    if (! parsed.ok)
    {
        host::printError (parsed.message);
        return 2;
    }
    if (parsed.options.help)
    {
        std::fputs (host::helpText().toRawUTF8(), stdout);
        return 0;
    }

    try
    {
        // Lives for the whole run, since message-thread work needs JUCE set up. When run throws,
        // it is shut down before the handlers below print.
        juce::ScopedJuceInitialiser_GUI juce;
        return host::run (parsed.options);
    }
    catch (const std::exception& e)
    {
        host::printError (juce::String ("unexpected failure: ") + e.what());
    }
    catch (...)
    {
        host::printError ("unexpected failure");
    }
    return 1;
}
