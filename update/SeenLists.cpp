#include "update/SeenLists.h"

#include "processor/FileReplace.h"

#include <juce_data_structures/juce_data_structures.h>

namespace talmsamples::update
{

namespace
{
juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options o;
    o.millisecondsBeforeSaving = -1;  // read only here; writes go through replaceContents
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}
} // namespace

std::optional<juce::String> issueDateOf (const juce::String& issued)
{
    const auto text = issued.trim();
    if (text.length() < 10 || (text.length() > 10 && text[10] != 'T' && text[10] != ' '))
        return std::nullopt;
    for (int i = 0; i < 10; ++i)
    {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : ! juce::CharacterFunctions::isDigit (text[i]))
            return std::nullopt;
    }
    const int month = text.substring (5, 7).getIntValue();
    const int day = text.substring (8, 10).getIntValue();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    return text.substring (0, 10);
}

std::optional<juce::String> newestIssueSeen (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;
    juce::PropertiesFile stored (file, fileOptions());
    return issueDateOf (stored.getValue (newestIssueKey));
}

void rememberIssueSeen (const juce::File& file, const juce::String& date)
{
    const auto valid = issueDateOf (date);
    if (! valid)
        return;
    const auto seen = newestIssueSeen (file);
    if (seen && seen->compare (*valid) >= 0)
        return;

    juce::PropertySet values;
    if (file.existsAsFile())
    {
        juce::PropertiesFile stored (file, fileOptions());
        values.getAllProperties() = stored.getAllProperties();
    }
    values.setValue (newestIssueKey, *valid);
    const auto xml = values.createXml ("PROPERTIES");
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});
    if (file.getParentDirectory().createDirectory())
        spcz::files::replaceContents (file, text.getData(), text.getDataSize());
}

} // namespace talmsamples::update
