#include "editor/WindowSize.h"

#include "processor/FileReplace.h"

#include <cmath>
#include <cstdlib>

namespace windowsize
{

juce::PropertiesFile::Options options (const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
    o.folderName = "Talm Samples";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

#if JUCE_LINUX || JUCE_BSD
juce::File configFolder()
{
    // The framework's user application data folder is always ~/.config; the base directory
    // rules let the user move it with XDG_CONFIG_HOME, which counts only as an absolute path.
    if (const char* set = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (set);
        if (path.startsWithChar ('/'))
            return juce::File (path);
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}
#endif

juce::File file (const juce::String& applicationName)
{
    const auto o = options (applicationName);
   #if JUCE_LINUX || JUCE_BSD
    // The framework would put the folder straight into the home folder on Linux; keep it with
    // the user's other application settings instead.
    return configFolder()
               .getChildFile (o.folderName)
               .getChildFile (applicationName)
               .withFileExtension (o.filenameSuffix);
   #else
    return o.getDefaultFile();
   #endif
}

float load (const juce::String& applicationName)
{
    juce::PropertiesFile settings (file (applicationName), options (applicationName));
    const auto scale = static_cast<float> (settings.getDoubleValue (scaleKey, 1.0));

    if (! std::isfinite (scale))
        return 1.0f;

    return juce::jlimit (minScale, maxScale, scale);
}

void save (const juce::String& applicationName, float scale)
{
    if (! std::isfinite (scale))
        return;

    const auto target = file (applicationName);

    // The file's other values are kept. The framework's own save does not notice a write that
    // the disk cut short, so the file is written here, whole or not at all.
    juce::PropertySet values;
    {
        juce::PropertiesFile stored (target, options (applicationName));
        values.getAllProperties() = stored.getAllProperties();
    }
    values.setValue (scaleKey, juce::String (juce::jlimit (minScale, maxScale, scale), 4));

    const auto xml = values.createXml ("PROPERTIES");
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});

    if (target.getParentDirectory().createDirectory())
        spcz::files::replaceContents (target, text.getData(), text.getDataSize());
}

} // namespace windowsize
