// The built VST3 plug-in through the framework's own VST3 hosting: programs, state between two
// instances and a learned controller after a state restore.
#include "tests/support/ServicesTestUtil.h"

#include "tests/support/MessageLoop.h"
#include "processor/HostStateReader.h"

#include <filesystem>

namespace
{
using testsupport::waitFor;

// Owns one loaded plug-in instance. Moving leaves the source's pointer null, so releaseResources
// runs once, in the final owner. The other members dereference the instance unchecked, which is
// why each test asserts it is not null right after load().
struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    Hosted() = default;
    Hosted (Hosted&&) = default;

    static Hosted load()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        std::error_code ec;
        // With the error code overload a bad path yields an empty string instead of an exception,
        // so the problem shows up as a failed check below.
        const auto bundle = std::filesystem::canonical (SPCZ_VST3_PATH, ec).string();
        format.findAllTypesForFile (types, bundle);
        EXPECT_EQ (types.size(), 1) << bundle;

        Hosted h;
        // Returning early keeps types[0] from being dereferenced when the scan found nothing; the
        // caller sees a null instance.
        if (types.isEmpty())
            return h;

        juce::String error;
        h.instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (h.instance, nullptr) << error;
        if (h.instance != nullptr)
            h.instance->prepareToPlay (48000.0, 512);
        return h;
    }

    ~Hosted()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    juce::AudioProcessorParameter* param (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (64) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    void process (const juce::MidiBuffer& midi = {})
    {
        // processBlock reads its input from and writes its output to the same buffer, so it must
        // have the larger of the two channel counts.
        const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        buffer.clear();
        // processBlock takes the MIDI by non-const reference, so the caller's buffer is copied
        // first.
        auto m = midi;
        instance->processBlock (buffer, m);
    }

    juce::MemoryBlock state() const
    {
        juce::MemoryBlock m;
        instance->getStateInformation (m);
        return m;
    }

    // The plug-in's own state document inside the host's wrapper.
    std::unique_ptr<juce::XmlElement> pluginState() const
    {
        // Two layers are unpacked: the host's binary XML, then the base64 text of its IComponent
        // child, which holds the plug-in's own binary XML. Null comes back if a layer cannot be
        // read.
        const auto m = state();
        auto head = juce::AudioProcessor::getXmlFromBinary (m.getData(), (int) m.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return {};
        juce::MemoryBlock inner;
        if (! inner.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    }

    // Reads the plain value from the saved state, not the 0 to 1 value that param() gives. A
    // missing state or id gives -1, which none of the fixed values awaited below equals.
    double storedValue (const char* id) const
    {
        if (auto xml = pluginState())
            for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                if (p->getStringAttribute ("id") == id)
                    return p->getDoubleAttribute ("value");
        return -1.0;
    }
};

// Wraps a plug-in state the way the host's VST3 hosting stores it.
juce::MemoryBlock hostWrapped (const juce::MemoryBlock& pluginState)
{
    // Builds the same two layers that pluginState() takes apart.
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (head, m);
    return m;
}
}

TEST (Vst3Hosting, FifteenProgramNamesAndAProgramChange)
{
    auto h = Hosted::load();
    ASSERT_NE (h.instance, nullptr);

    // A processor built straight into the test supplies the expected names.
    SPCZProcessor local;
    ASSERT_EQ (h.instance->getNumPrograms(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (h.instance->getProgramName (i), local.getProgramName (i)) << i;

    h.instance->setCurrentProgram (12);  // "Detail / Deep 120"
    // VST3 hands parameter changes, the program choice included, to the processor with a process
    // call, so a block must run before the state can show them.
    h.process();
    EXPECT_TRUE (waitFor ([&] { return h.storedValue ("range") == 2.0; }));
    EXPECT_TRUE (waitFor ([&] { return h.param ("Range")->getValue() > 0.99f; }));
    EXPECT_EQ (h.instance->getCurrentProgram(), 12);
}

TEST (Vst3Hosting, StateRoundTripBetweenTwoInstances)
{
    auto a = Hosted::load();
    ASSERT_NE (a.instance, nullptr);
    a.instance->setCurrentProgram (5);
    a.process();
    // Tilt stores 0 to 6, as the controller test below shows, so 0.25 becomes 0.25 * 6 = 1.5.
    a.param ("Tilt")->setValueNotifyingHost (0.25f);
    a.process();
    ASSERT_TRUE (waitFor ([&] { return std::abs (a.storedValue ("tilt") - 1.5) < 1e-4; }));
    const auto stateA = a.pluginState();
    ASSERT_NE (stateA, nullptr);
    EXPECT_EQ (stateA->getIntAttribute ("program"), 5);

    auto b = Hosted::load();
    ASSERT_NE (b.instance, nullptr);
    b.instance->setStateInformation (a.state().getData(), (int) a.state().getSize());
    b.process();

    const auto stateB = b.pluginState();
    ASSERT_NE (stateB, nullptr);
    EXPECT_EQ (stateB->getIntAttribute ("program"), 5);
    for (const auto* id : { "tilt", "speed", "range", "resolution", "source", "peak", "ref", "bypass" })
        EXPECT_DOUBLE_EQ (b.storedValue (id), a.storedValue (id)) << id;

    // The host's parameter objects are separate from the stored values checked above and may
    // follow only once messages are dispatched. Resolution was not edited, so its 1.0 comes from
    // program 5.
    EXPECT_TRUE (waitFor ([&] { return std::abs (b.param ("Tilt")->getValue() - 0.25f) < 1e-5f; }));
    EXPECT_TRUE (waitFor ([&] { return std::abs (b.param ("Resolution")->getValue() - 1.0f) < 1e-5f; }));
}

TEST (Vst3Hosting, LearnedControllerDrivesItsParameterAfterTheStateIsRestored)
{
    SPCZProcessor local;
    servicestest::learn (local, 3, 20, "tilt");
    const auto learned = servicestest::stateOf (local);

    auto h = Hosted::load();
    ASSERT_NE (h.instance, nullptr);
    // The directly built processor gives a bare plug-in state, while the hosted instance expects
    // the host's wrapper around it.
    const auto wrapped = hostWrapped (learned);
    h.instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    h.process();

    auto xml = h.pluginState();
    ASSERT_NE (xml, nullptr);
    auto* maps = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (maps, nullptr);
    ASSERT_EQ (maps->getNumChildElements(), 1);
    EXPECT_EQ (maps->getChildElement (0)->getIntAttribute ("cc"), 20);

    // Controller values map across the whole range: 127 gives 6, and 0 below gives 0. Testing both
    // ends shows that the value follows the controller.
    h.process (servicestest::ccBuffer (3, 20, 127));
    EXPECT_TRUE (waitFor ([&] { return h.storedValue ("tilt") == 6.0; }));

    h.process (servicestest::ccBuffer (3, 20, 0));
    EXPECT_TRUE (waitFor ([&] { return h.storedValue ("tilt") == 0.0; }));
    EXPECT_TRUE (waitFor ([&] { return h.param ("Tilt")->getValue() < 1e-6f; }));
}

// Hostile plug-in states through the framework's VST3 hosting: the plug-in stays up, refuses
// each one and keeps its settings.
TEST (Vst3Hosting, HostileStatesChangeNothing)
{
    auto h = Hosted::load();
    ASSERT_NE (h.instance, nullptr);
    // Tilt 1.5 with program 0 is the marker: the texts below carry tilt 5 or 4 and program 3, so
    // even a partly applied state would show.
    h.param ("Tilt")->setValueNotifyingHost (0.25f);
    h.process();
    ASSERT_TRUE (waitFor ([&] { return std::abs (h.storedValue ("tilt") - 1.5) < 1e-4; }));

    // Each of the 26000 elements is closed again, so only the nesting depth is unusual.
    std::string deep = "<SpectrumAnalyzer>";
    for (int i = 0; i < 26000; ++i)
        deep += "<a>";
    for (int i = 0; i < 26000; ++i)
        deep += "</a>";
    deep += "</SpectrumAnalyzer>";

    // After the deep text come a repeated attribute, a damaged closing tag, a repeated parameter
    // id and text without a root element. The literal is split after \xff because a hex escape
    // would otherwise swallow the following "e" as another digit.
    const std::string texts[] = {
        deep,
        "<SpectrumAnalyzer program=\"3\"><PARAM id=\"tilt\" value=\"5\" value=\"nan\"/></SpectrumAnalyzer>",
        "<SpectrumAnalyzer program=\"3\"><PARAM id=\"tilt\" value=\"5\"/></SpectrumAnalyz\xff" "er>",
        "<SpectrumAnalyzer program=\"3\"><PARAM id=\"tilt\" value=\"5\"/><PARAM id=\"tilt\" value=\"4\"/></SpectrumAnalyzer>",
        "<?x?>a",
    };

    for (const auto& text : texts)
    {
        const auto wrapped = hostWrapped (spcz::hoststate::wrapText (text.data(), text.size()));
        h.instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        h.process();
        // The message is cut to 80 characters because the nested text is over 180000 long.
        EXPECT_NEAR (h.storedValue ("tilt"), 1.5, 1e-4) << text.substr (0, 80);
        EXPECT_EQ (h.instance->getCurrentProgram(), 0) << text.substr (0, 80);
    }
}
