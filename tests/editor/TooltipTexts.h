// The tooltip texts of the editor's controls, written out as the user reads them: the tests
// compare the controls with these, never with the editor's own strings.
#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace editortest
{

// Looks the control up by its exact name, upper and lower case included. An unknown name gives a
// text that names the control, so a comparison fails and says which one is missing, where an empty
// string could match a control without a tooltip.
inline juce::String tooltipText (const juce::String& control)
{
    // Built once, on the first call. Each text is a title in capitals, then a newline and the
    // explanation; the previous and next preset keys have the title alone. Where a text is split
    // over several literals the compiler joins them as they stand, so the space at the end of each
    // piece is part of the text.
    static const std::map<juce::String, juce::String> texts {
        { "spectrum display",
          "THE SPECTRUM\nThe filled trace is the average (SPEED), the thin white line the highest level each frequency "
          "has reached (PEAK). Point at a peak to read its frequency, note and level; click to start the peak line again." },
        { "readout",
          "THE READING\nThe peak under the pointer (or the frequency there), or the loudest peak while the pointer is "
          "away: its frequency, its note and how far off it is in cents, and its level (dB, the true level of a tone, "
          "whatever the TILT)." },
        { "range row", "RANGE\nHow many dB the display shows, down from its top line." },
        { "resolution row", "RESOLUTION\nThe FFT size: bigger shows finer detail in the low end and reacts a little slower." },
        { "tilt knob",
          "TILT\nTilts the display round 1 kHz, in dB per octave, so a balanced mix reads flat. 4.5 is the usual "
          "setting; 3 makes pink noise flat; 0 shows each frequency's true level." },
        { "speed knob",
          "SPEED\nHow long the average takes to follow the music (its time constant): short to watch each hit, long to "
          "see the balance of a whole section." },
        { "source row", "SOURCE\nWhat is analysed: the stereo signal, its middle or its sides, or one channel." },
        { "Menu", "MENU\nPresets, reset to default, save and load preset files, check for updates." },
        { "Save", "SAVE\nSave these settings as a preset file." },
        { "preset field", "PRESET\nThe preset these settings came from. Click for the list." },
        { "Previous preset", "PREVIOUS PRESET" },
        { "Next preset", "NEXT PRESET" },
        { "A", "A\nEdit settings A." },
        { "B", "B\nEdit settings B." },
        { "A>B", "A>B\nOn A: copy A to B. On B: copy A over these settings." },
        { "Undo", "UNDO\nCtrl+Z" },
        { "Redo", "REDO\nCtrl+Shift+Z or Ctrl+Y" },
        { "Settings", "SETTINGS\nWindow size, MIDI, notices, about." },
        { "Help", "HELP\nOpens the manual." },
        { "engage key",
          "ENGAGE\nOn: the display follows the audio. Off: it stops (the host's bypass). The audio passes untouched "
          "either way." },
        { "PEAK", "PEAK\nShows the highest level each frequency has reached, as a thin white line." },
        { "RESET", "RESET\nStarts the peak line again (a click on the display does the same)." },
        { "REF",
          "REF\nShows the sidechain input's spectrum in a second colour: route a reference track (or another track) to "
          "the sidechain to compare the two." },
        { "FREEZE", "FREEZE\nHolds the picture so you can read it at leisure; click again to follow the audio." },
    };
    const auto found = texts.find (control);
    return found != texts.end() ? found->second : "(no text for " + control + ")";
}

// One text per choice, in choice order.
inline juce::StringArray choiceTooltipTexts (const juce::String& row)
{
    // The position in the list is the choice's index, so the order must be that of the parameter:
    // range 2 is the third entry, 120 dB. A comma lost between two literals would silently join
    // two choices into one.
    if (row == "range row")
        return { "60 DB\nThe top 60 dB: small differences stand out.", "90 DB\nThe top 90 dB: a mix and its quiet parts.",
                 "120 DB\nThe top 120 dB: noise floors, reverb tails and fades." };
    // Index 0 is 2048 points, 1 is 4096 and 2 is 8192.
    if (row == "resolution row")
        return { "2048\nFast and coarse.", "4096\nThe balance of detail and speed.", "8192\nThe finest detail, for the low end." };
    // Five entries, the two single channels last.
    if (row == "source row")
        return { "STEREO\nBoth channels (their mean power): what you hear.", "MID\nThe middle: what is in both channels.",
                 "SIDE\nThe sides: what differs between the channels (the width).", "L\nThe left channel alone.",
                 "R\nThe right channel alone." };
    // An unknown row gives an empty list with no message, so a test that only loops over the texts
    // would check nothing; comparing the size first catches that.
    return {};
}

} // namespace editortest
