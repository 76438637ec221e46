/*
 * Opens an audio file as a signal and plays it block by block. openAudioFile() checks path,
 * access, format, channels, rate and length in turn, so each refusal names its own cause and the
 * FileSignal it returns has a reader with at least one sample. render() reads into a scratch
 * buffer, copies that to the outputs and moves position on for the next block.
 */
#include "tools/host/AudioFiles.h"

#include <cmath>

namespace host
{

FileSignal::FileSignal (std::unique_ptr<juce::AudioFormatReader> r, juce::File f)
    : reader (std::move (r)), file (std::move (f))
{
}

void FileSignal::render (float* left, float* right, int numSamples)
{
    // The buffer only grows, so it can be longer than the block; the loop and the copies go by
    // numSamples.
    if (scratch.getNumSamples() < numSamples)
        scratch.setSize (2, numSamples, false, false, true);
    scratch.clear();

    int filled = 0;
    while (filled < numSamples)
    {
        // A block may cross the end of the file: with 100 samples left and 512 wanted, the first
        // pass fills 100 and, when looping, the next one continues from sample 0.
        if (looping && position >= reader->lengthInSamples)
            position = 0;
        const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) (numSamples - filled),
                                             reader->lengthInSamples - position);
        if (available <= 0)
            break; // past the end: the rest stays silent
        // A mono file is copied to both channels; a failed read leaves silence.
        if (! reader->read (&scratch, filled, (int) available, position, true, true))
            scratch.clear (filled, (int) available);
        filled += (int) available;
        position += available;
    }

    if (left != nullptr)
        juce::FloatVectorOperations::copy (left, scratch.getReadPointer (0), numSamples);
    if (right != nullptr)
        juce::FloatVectorOperations::copy (right, scratch.getReadPointer (1), numSamples);
}

juce::String FileSignal::describe() const
{
    return file.getFileName() + " (" + juce::String (reader->numChannels) + " ch, "
           + juce::String (juce::roundToInt (reader->sampleRate)) + " Hz, "
           + juce::String ((double) reader->lengthInSamples / reader->sampleRate, 2) + " s)";
}

OpenedFile openAudioFile (const juce::File& file, const juce::String& role)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        return { nullptr, role + " \"" + path + "\" is a folder, not an audio file" };
    if (! file.existsAsFile())
        return { nullptr, role + " file \"" + path + "\" not found" };

    // This stream only tells an access problem from a format problem; the reader below opens the
    // file itself.
    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
        return { nullptr, role + " file \"" + path + "\" cannot be opened for reading" };
    stream.reset();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return { nullptr, role + " file \"" + path + "\" is not a readable WAV or AIFF file" };
    if (reader->numChannels < 1)
        return { nullptr, role + " file \"" + path + "\" has no audio channels" };
    // The limits are the same as those of --rate in HostOptions.cpp.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0) || ! std::isfinite (reader->sampleRate))
        return { nullptr, role + " file \"" + path + "\" has an unusable sample rate ("
                              + juce::String (reader->sampleRate) + " Hz)" };
    if (reader->lengthInSamples < 1)
        return { nullptr, role + " file \"" + path + "\" holds no samples" };

    return { std::make_unique<FileSignal> (std::move (reader), file), {} };
}

} // namespace host
