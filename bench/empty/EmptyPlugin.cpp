// The empty baseline built as a plug-in: the hosted memory benchmark loads its VST3 beside the
// analyser's.
#include "EmptyProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EmptyProcessor(); }
