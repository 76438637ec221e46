#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>
extern juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
int main()
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    std::cout << p->getName() << "\n";
    return 0;
}
