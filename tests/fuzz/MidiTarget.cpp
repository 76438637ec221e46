// The MIDI stream into processBlock, with controllers learned for every parameter. The bytes
// are cut into blocks of events: each event takes a position in the block and up to three
// message bytes. The audio passes untouched, and the learned values that the timer applies
// leave legal settings.
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
constexpr int blockSize = 256;

void learnAll (SPCZProcessor& p)
{
    // Controllers 1..8 on channel 1, and 20..27 on channel 16, one per parameter.
    static const char* const ids[] = { "tilt", "speed", "range", "resolution", "source", "peak", "ref", "bypass" };
    for (int i = 0; i < 8; ++i)
        for (const auto& [channel, cc] : { std::pair { 1, 1 + i }, std::pair { 16, 20 + i } })
        {
            p.midiLearn.startLearn();
            juce::MidiBuffer b;
            b.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 1), 0);
            p.midiLearn.processMidi (b);
            p.midiLearn.timerCallback();
            p.midiLearn.completeLearn (ids[i]);
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    learnAll (fuzz::processor());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::processor();
    const auto mappings = p.midiLearn.getMappings();

    juce::AudioBuffer<float> buffer (4, blockSize), original (4, blockSize);
    juce::Random random ((juce::int64) size);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            original.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    size_t at = 0;
    while (at < size)
    {
        juce::MidiBuffer midi;
        // A block: a count of events, then each event's position and length and bytes.
        const int events = data[at++] % 32;
        for (int e = 0; e < events && at + 2 <= size; ++e)
        {
            const int position = data[at++] % blockSize;
            const int length = 1 + data[at++] % 3;
            uint8_t bytes[3] {};
            for (int b = 0; b < length && at < size; ++b)
                bytes[b] = data[at++];
            midi.addEvent (bytes, length, position);
        }

        buffer.makeCopyOf (original, true);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 4; ++c)
            fuzz::require (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c),
                                        sizeof (float) * blockSize) == 0,
                           "processBlock changed the audio");
        p.midiLearn.timerCallback();
        fuzz::requireLegal (p);
    }

    fuzz::require (p.midiLearn.getMappings() == mappings, "controller messages changed the mappings");
    return 0;
}
