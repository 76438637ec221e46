// Renders the view under a spectrum like the built-in mix and saves it as a PNG for the eye
// (build folder, artefacts/display/). Also checks a few facts of the picture.

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;
using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;
using spczkit::pictures::Store;

namespace
{

constexpr double tilt = 4.5;       // dB per octave around 1 kHz
constexpr double binHz = 11.71875;  // 48 kHz, 4096 points

struct Tone
{
    double hz, db;
};

// Power spectrum in dB at f: a pink-ish floor, tones as window lobes, tilted like the editor's
// columns.
double levelAt (double f, const std::vector<Tone>& tones, double floorDb, double slope, std::mt19937& random)
{
    std::normal_distribution<double> ripple (0.0, 1.6);
    const double octaves = std::log2 (f / 1000.0);
    double power = std::pow (10.0, (floorDb + slope * octaves + ripple (random)) / 10.0);
    for (const auto& t : tones)
    {
        const double d = (f - t.hz) / (1.6 * binHz);
        power += std::pow (10.0, t.db / 10.0) * std::exp (-d * d);
    }
    if (f > 12000.0)
        power *= std::pow (10.0, -(f - 12000.0) / 8000.0 * 2.4);
    return 10.0 * std::log10 (power) + octaves * tilt;
}

std::vector<Tone> chord (std::initializer_list<double> roots, double topDb, double fall)
{
    std::vector<Tone> tones;
    for (double root : roots)
        for (int h = 1; h <= 10; ++h)
            tones.push_back ({ root * h, topDb - fall * (h - 1) - 3.0 * (h % 2 == 0) });
    return tones;
}

std::vector<float> columns (int n, const std::vector<Tone>& tones, double floorDb, double slope, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<float> values ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // The loudest of a few points across the column, as the editor takes the loudest bin.
        const double lo = 20.0 * std::pow (1000.0, (double) i / n);
        const double hi = 20.0 * std::pow (1000.0, (double) (i + 1) / n);
        double best = -1000.0;
        for (int k = 0; k < 4; ++k)
            best = std::max (best, levelAt (lo + (hi - lo) * (k + 0.5) / 4.0, tones, floorDb, slope, random));
        values[(size_t) i] = (float) best;
    }
    return values;
}

SpectrumView::Picture builtInMix (int n)
{
    // Main: A minor (A3, C4, E4) with decaying harmonics, pink noise, the sweep near 3 kHz.
    auto main = chord ({ 220.0, 261.63, 329.63 }, -22.0, 4.5);
    main.push_back ({ 3100.0, -30.0 });
    // Reference: D major an octave higher, a 55 Hz bass pulse, darker noise.
    auto reference = chord ({ 587.33, 739.99, 880.0 }, -30.0, 6.0);
    reference.push_back ({ 55.0, -20.0 });

    SpectrumView::Picture p;
    p.average = columns (n, main, -64.0, -3.0, 1);
    p.peak = columns (n, main, -60.0, -3.0, 2);
    // The peak hold remembers where the sweep has been.
    for (int i = 0; i < n; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (i + 0.5) / n);
        if (f > 600.0 && f < 3100.0)
            p.peak[(size_t) i] = std::max (p.peak[(size_t) i],
                                           (float) (-31.0 - 4.0 * std::abs (std::log2 (f / 1400.0)) + std::log2 (f / 1000.0) * tilt));
        p.peak[(size_t) i] = std::max (p.peak[(size_t) i], p.average[(size_t) i] + 1.0f);
    }
    p.ref = columns (n, reference, -72.0, -4.5, 3);
    p.hasMain = p.hasRef = true;
    p.peakOn = p.refOn = true;
    p.hasMarker = true;
    p.markerHz = 220.0;
    p.markerDb = (float) (-22.0 + std::log2 (0.22) * tilt);
    return p;
}

juce::Image render (SpectrumView& view, float scale)
{
    juce::Image target (juce::Image::RGB, juce::roundToInt ((float) view.getWidth() * scale),
                        juce::roundToInt ((float) view.getHeight() * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paint (g);
    return target;
}

juce::File artefacts()
{
    auto folder = juce::File (SPCZ_BINARY_DIR).getChildFile ("artefacts").getChildFile ("display");
    folder.createDirectory();
    return folder;
}

void save (const juce::Image& picture, const juce::String& name)
{
    const auto file = artefacts().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}

class Render : public testing::TestWithParam<float>
{
};

TEST_P (Render, BuiltInMixForTheEye)
{
    const float scale = GetParam();
    auto view = makeView (true);
    view->set (builtInMix (862));
    view->setLights ({ 0.8f, 0.7f, 220.0 });
    view->mouseMove (mouseAt (*view, { view->plot().getX() + 0.62f * view->plot().getWidth(), 120.0f }));

    const auto picture = render (*view, scale);
    save (picture, "spectrum-view@" + juce::String (juce::roundToInt (scale * 100)) + ".png");

    auto rgb32View = makeView (true);
    rgb32View->setPictureStore (Store::rgb32);
    rgb32View->set (builtInMix (862));
    rgb32View->setLights ({ 0.8f, 0.7f, 220.0 });
    rgb32View->mouseMove (mouseAt (*rgb32View, { view->plot().getX() + 0.62f * view->plot().getWidth(), 120.0f }));
    EXPECT_TRUE (sameBytes (picture, render (*rgb32View, scale)));

    // Frozen and bypassed looks.
    auto p = view->currentPicture();
    p.frozen = true;
    p.refSilent = true;
    view->set (std::move (p));
    save (render (*view, scale), "spectrum-view-frozen@" + juce::String (juce::roundToInt (scale * 100)) + ".png");
    p = view->currentPicture();
    p.bypassed = true;
    view->set (std::move (p));
    view->setLights ({ 0.0f, 0.0f, 220.0 });
    save (render (*view, scale), "spectrum-view-bypassed@" + juce::String (juce::roundToInt (scale * 100)) + ".png");

    // What the picture shows: the trace in the accent, the fill tinted, the peak line above it.
    SpectrumViewProbe probe { *view };
    const auto& state = probe.drawn();
    const int c = juce::roundToInt ((probe.xOf (4000.0)) * scale);
    const float y = state.avgY[(size_t) c];
    ASSERT_TRUE (std::isfinite (y));
    const auto onTrace = picture.getPixelAt (c, (int) y);
    EXPECT_GT (onTrace.getBlue(), 150);
    EXPECT_GT (onTrace.getGreen(), 120);
    EXPECT_LT (onTrace.getRed(), onTrace.getGreen());
}

INSTANTIATE_TEST_SUITE_P (Display, Render, testing::Values (1.0f, 2.0f));

} // namespace

namespace
{

// Painted by the framework inside a parent, at the parent's scale, the view lands pixel for pixel.
TEST (Render, PaintedThroughTheComponentTreeLandsPixelForPixel)
{
    juce::Component canvas;
    canvas.setBounds (0, 0, 960, 600);
    canvas.setOpaque (true);
    auto view = makeView (true);
    canvas.addAndMakeVisible (*view);
    view->set (builtInMix (862));
    view->setLights ({ 0.6f, 0.5f, 440.0 });

    for (float scale : { 1.0f, 2.0f, 1.5f })
    {
        const auto shot = canvas.createComponentSnapshot (view->getBounds(), true, scale);
        SpectrumViewProbe probe { *view };
        ASSERT_FLOAT_EQ (probe.builtScale(), scale);
        ASSERT_EQ (shot.getBounds(), probe.frame().getBounds());

        int differing = 0;
        for (int y = 0; y < shot.getHeight(); y += 2)
            for (int x = 0; x < shot.getWidth(); x += 2)
                differing += shot.getPixelAt (x, y) != probe.frame().getPixelAt (x, y);
        EXPECT_EQ (differing, 0) << scale;
    }

    // Moving the view rebuilds its layers from the scene behind its new place.
    SpectrumViewProbe probe { *view };
    const auto before = probe.base().createCopy();
    view->setTopLeftPosition (40, 150);
    canvas.createComponentSnapshot (view->getBounds(), true, 1.5f);
    EXPECT_FALSE (sameBytes (before, probe.base()));
    EXPECT_TRUE (probe.drawn().valid);
    const auto* kept = probe.base().getPixelData();
    canvas.createComponentSnapshot (view->getBounds(), true, 1.5f);  // nothing moved: kept
    EXPECT_EQ (probe.base().getPixelData(), kept);
    canvas.createComponentSnapshot (view->getBounds(), true, 1.5005f);  // within 0.001: kept
    EXPECT_EQ (probe.base().getPixelData(), kept);

    canvas.removeChildComponent (view.get());
}

} // namespace
