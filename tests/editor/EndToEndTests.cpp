// End to end: the host program plays a steady tone through the plug-in with its editor ticking
// at its real rate, writes the editor's picture, and prints what the editor's readout shows.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
// The exit code stays -1 when the program can't be started or overruns the wait, so a check for 0
// fails in both cases.
struct HostRun
{
    int exitCode = -1;
    juce::String output;
};

HostRun runHost (const juce::StringArray& arguments)
{
    juce::StringArray command { SPCZ_HOST_PATH };
    command.addArray (arguments);

    HostRun run;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Reading to the end of the output comes before waiting: a child that fills the pipe while
    // nobody reads it would block and never finish.
    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (60000))
        run.exitCode = (int) child.getExitCode();
    else
        child.kill();
    return run;
}

// The texts after "readout: ", split at " | ".
juce::StringArray readoutLine (const juce::String& output)
{
    // The first matching line wins. Without one the result is empty, which the caller's size check
    // catches before any text is compared.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("readout: "))
        {
            juce::StringArray texts;
            // "readout: FREQUENCY | 440.0 HZ" becomes "FREQUENCY", "440.0 HZ"; the trim takes off
            // the spaces around each bar.
            texts.addTokens (line.fromFirstOccurrenceOf ("readout: ", false, false), "|", {});
            texts.trim();
            return texts;
        }
    return {};
}

// "440.0 HZ" -> 440, "1.25 KHZ" -> 1250; -1 for anything else.
double frequencyOf (const juce::String& text)
{
    // The space in each suffix keeps the units apart: "1.25 KHZ" does not end in " HZ", so the
    // order of the two tests doesn't matter.
    if (text.endsWith (" KHZ"))
        return text.getDoubleValue() * 1000.0;
    if (text.endsWith (" HZ"))
        return text.getDoubleValue();
    return -1.0;
}
} // namespace

TEST (EditorEndToEnd, HostRendersTheEditorAndItsReadoutShowsTheTone)
{
    const juce::File host (SPCZ_HOST_PATH);
    ASSERT_TRUE (host.existsAsFile()) << host.getFullPathName();

    juce::TemporaryFile png (".png");
    struct Case { double hz; const char* note; float scale; };
    // 1000 Hz lies between B5 (987.8 Hz) and C6 (1046.5 Hz) and is nearer to B5. Scale 0.75 gives
    // a picture of 720 x 450.
    const Case cases[] = { { 440.0, "A4", 1.0f }, { 1000.0, "B5", 0.75f } };

    for (const auto& c : cases)
    {
        const auto run = runHost ({ "--tone", juce::String (c.hz), "--level", "-12", "--seconds", "2",
                                    "--png", png.getFile().getFullPathName(), "--scale", juce::String (c.scale),
                                    "--print-readout" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
        ASSERT_TRUE (image.isValid()) << run.output;
        EXPECT_EQ (image.getWidth(), juce::roundToInt (960.0f * c.scale));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (600.0f * c.scale));

        const auto texts = readoutLine (run.output);
        ASSERT_GE (texts.size(), 8) << run.output;
        EXPECT_EQ (texts[0], "FREQUENCY");
        // The tolerance is 0.2 %: 0.88 Hz at 440 Hz and 2 Hz at 1000 Hz.
        EXPECT_NEAR (frequencyOf (texts[1]), c.hz, c.hz * 0.002) << texts[1];
        EXPECT_EQ (texts[2], "NOTE");
        EXPECT_EQ (texts[3], c.note);
        EXPECT_EQ (texts[texts.size() - 1], "LOUDEST PEAK");
        EXPECT_TRUE (texts.contains ("LEVEL"));
    }
}
