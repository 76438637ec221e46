#pragma once

// Audio files as host input: WAV and AIFF through JUCE's readers (FLAC and Ogg are not built in).

#include "tools/host/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace host
{

// Plays a file once, then silence (or again, when looping). Mono files feed both channels; files with more than two
// channels give their first two.
class FileSignal final : public Signal
{
public:
    explicit FileSignal (std::unique_ptr<juce::AudioFormatReader> reader, juce::File file);
    void render (float* left, float* right, int numSamples) override;
    juce::String describe() const override;

    // Plays the file again from the start at its end (a window run plays until it is closed).
    void setLooping (bool shouldLoop) { looping = shouldLoop; }

    double sampleRate() const { return reader->sampleRate; }
    juce::int64 lengthInSamples() const { return reader->lengthInSamples; }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::File file;
    juce::int64 position = 0;
    bool looping = false;
    juce::AudioBuffer<float> scratch;
};

struct OpenedFile
{
    std::unique_ptr<FileSignal> signal;
    juce::String error; // one line naming the problem when signal is null
};

// Opens an audio file for the given role ("main input", "sidechain").
OpenedFile openAudioFile (const juce::File& file, const juce::String& role);

} // namespace host
