#include "editor/WindowSize.h"

#include "processor/FileReplace.h"
#include "processor/SafeXml.h"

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

// The values in the file, read the way the framework's properties file stores them as XML
// ("PROPERTIES" holding "VALUE" elements with "name" and "val"). Only a regular file of a
// size such a file has is read: anything else at that path (a FIFO that would wait for a
// writer, a device, a huge file) reads as no values.
juce::PropertySet storedValues (const juce::File& target)
{
    constexpr size_t maxBytes = 65536;
    juce::PropertySet values;
    const auto read = spcz::files::readRegularFile (target, maxBytes);

    if (read.status != spcz::files::Read::Status::ok)
        return values;

    const spcz::safexml::Shape shape { "PROPERTIES", {}, { { "VALUE", { "name", "val" }, {}, nullptr, "name" } } };
    spcz::safexml::Limits limits;
    limits.maxBytes = maxBytes;
    const auto root = spcz::safexml::parse (read.data.getData(), read.data.getSize(), shape, limits);

    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return values;

    for (const auto& e : root->getChildren())
        if (const auto name = e.getStringAttribute ("name"); name.isNotEmpty())
            values.setValue (name, e.getStringAttribute ("val"));

    return values;
}

void storeValue (const juce::File& target, const juce::String& key, const juce::String& value)
{
    // The framework's own save does not notice a write that the disk cut short, so the file is
    // written here, whole or not at all.
    auto values = storedValues (target);
    values.setValue (key, value);

    const auto xml = values.createXml ("PROPERTIES");
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});

    if (target.getParentDirectory().createDirectory())
        spcz::files::replaceContents (target, text.getData(), text.getDataSize());
}

float load (const juce::String& applicationName)
{
    const auto settings = storedValues (file (applicationName));
    const auto scale = static_cast<float> (settings.getDoubleValue (scaleKey, 1.0));

    if (! std::isfinite (scale))
        return 1.0f;

    return juce::jlimit (minScale, maxScale, scale);
}

void save (const juce::String& applicationName, float scale)
{
    if (! std::isfinite (scale))
        return;

    storeValue (file (applicationName), scaleKey, juce::String (juce::jlimit (minScale, maxScale, scale), 4));
}

} // namespace windowsize
