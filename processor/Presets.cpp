#include "processor/Presets.h"

const std::vector<SPCZPresets::Preset>& SPCZPresets::all()
{
    // The position is the program number saved in the host state, so reordering changes what saved
    // sessions refer to. Entry 0 is also what resetToDefaults() applies.
    static const std::vector<Preset> table {
        { "Init", {} },
        { "Mix / Balance", { { "speed", 3.0f } } },
        { "Mix / Fast Look", { { "speed", 0.3f }, { "resolution", 0.0f } } },
        { "Mix / No Tilt", { { "tilt", 0.0f } } },
        { "Mix / Pink Flat", { { "tilt", 3.0f } } },
        { "Low / Kick and 808", { { "resolution", 2.0f }, { "source", 1.0f }, { "speed", 1.0f } } },
        { "Low / Sub Detail", { { "resolution", 2.0f }, { "range", 0.0f }, { "speed", 2.0f } } },
        { "Stereo / Mid", { { "source", 1.0f } } },
        { "Stereo / Side", { { "source", 2.0f } } },
        { "Ref / Compare", { { "ref", 1.0f } } },
        { "Ref / Slow Compare", { { "ref", 1.0f }, { "speed", 3.0f } } },
        { "Detail / Resonance", { { "resolution", 2.0f }, { "speed", 0.5f } } },
        { "Detail / Deep 120", { { "range", 2.0f } } },
        { "Detail / Close 60", { { "range", 0.0f } } },
        { "Detail / Peaks Off", { { "peak", 0.0f } } },
    };
    return table;
}

juce::String SPCZPresets::categoryOf (const Preset& preset)
{
    const juce::String name (preset.name);
    // "Mix / Balance" is cut at 3, giving "Mix"; "Init" has no separator and gives an empty
    // category.
    const auto at = name.indexOf (" / ");
    return at < 0 ? juce::String() : name.substring (0, at);
}

const std::vector<int>& SPCZPresets::menuOrder()
{
    static const std::vector<int> order = []
    {
        const auto& presets = all();
        std::vector<int> result;
        juce::StringArray categories;

        for (int i = 0; i < (int) presets.size(); ++i)
        {
            const auto category = categoryOf (presets[(size_t) i]);
            if (category.isEmpty())
                result.push_back (i);
            else
                categories.addIfNotAlreadyThere (category);
        }

        // One pass per category gathers its presets even if they are scattered in the table,
        // keeping program order within it.
        for (const auto& category : categories)
            for (int i = 0; i < (int) presets.size(); ++i)
                if (categoryOf (presets[(size_t) i]) == category)
                    result.push_back (i);

        return result;
    }();
    return order;
}

float SPCZPresets::targetFor (const Preset& preset, const juce::RangedAudioParameter& parameter)
{
    auto target = parameter.getDefaultValue();

    for (const auto& [id, value] : preset.values)
        if (parameter.getParameterID() == id && std::isfinite (value))
            target = parameter.convertTo0to1 (value);

    return target;
}
