#include "update/SeenLists.h"

#include "editor/WindowSize.h"

namespace talmsamples::update
{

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
    return issueDateOf (windowsize::storedValues (file).getValue (newestIssueKey));
}

void rememberIssueSeen (const juce::File& file, const juce::String& date)
{
    const auto valid = issueDateOf (date);
    if (! valid)
        return;
    const auto seen = newestIssueSeen (file);
    if (seen && seen->compare (*valid) >= 0)
        return;
    windowsize::storeValue (file, newestIssueKey, *valid);
}

} // namespace talmsamples::update
