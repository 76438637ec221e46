// What the update service remembers between checks: the newest issue date of an accepted update
// list, so that a server replaying an older genuine list is refused. It is kept in the product's
// settings file, beside the other values there.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace talmsamples::update
{

/** The date an "issued" text begins with, as YYYY-MM-DD; none when it does not begin with a
    valid calendar date. "2026-12-20", "2026-12-20T08:00:00Z" -> 2026-12-20. */
std::optional<juce::String> issueDateOf (const juce::String& issued);

/** The newest issue date remembered in `file`; none when nothing is remembered. */
std::optional<juce::String> newestIssueSeen (const juce::File& file);

/** Remembers `date` in `file` when it is newer than the one there, keeping the file's other
    values; the file is written whole or not at all. */
void rememberIssueSeen (const juce::File& file, const juce::String& date);

/** The key of the remembered date in the settings file. */
inline constexpr const char* newestIssueKey = "updateListIssued";

} // namespace talmsamples::update
