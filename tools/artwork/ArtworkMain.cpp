// veyrant-artwork: draws the editor's backdrop and the maker's wordmark into resources/.
//
//   veyrant-artwork [output folder] [--preview folder]
//
// Writes scene@2x.jpg (1920 x 1008), scene@1x.jpg (960 x 504, the same picture halved by 2 x 2
// averaging) and talm-samples-wordmark-white.png (987 x 101, white on transparency). With
// --preview it also writes PNG copies of the scenes there, for looking at them.
//
// The scene: a night city seen from a hill. A navy sky brightens to a blue glow at a straight
// horizon (row 250 of 1008); below it a perspective field of street lights, windows and light
// trails, densest and hazy toward the horizon; a black hill rises from the right to the left
// across the lower part. Everything comes from one seeded generator, so a run always gives the
// same bytes.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace
{
constexpr int sceneWidth = 1920;
constexpr int sceneHeight = 1008;
constexpr float horizon = 250.0f;   // row of the horizon in the 1920 x 1008 picture

//==============================================================================
// A small deterministic generator (PCG32), independent of the standard library's distributions.
struct Rng
{
    explicit Rng (uint64_t seed) : state (seed * 6364136223846793005ULL + 1442695040888963407ULL) { next(); }

    uint32_t next()
    {
        const uint64_t old = state;
        state = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto shifted = static_cast<uint32_t> (((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t> (old >> 59u);
        return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
    }

    float uniform() { return static_cast<float> (next() >> 8) * (1.0f / 16777216.0f); }
    float range (float lo, float hi) { return lo + (hi - lo) * uniform(); }
    bool chance (float p) { return uniform() < p; }

    float gauss()
    {
        const float u1 = std::max (uniform(), 1.0e-7f);
        const float u2 = uniform();
        return std::sqrt (-2.0f * std::log (u1)) * std::cos (6.2831853f * u2);
    }

    uint64_t state;
};

struct Rgb
{
    float r = 0, g = 0, b = 0;
};

Rgb operator* (Rgb c, float k) { return { c.r * k, c.g * k, c.b * k }; }
Rgb operator+ (Rgb a, Rgb b) { return { a.r + b.r, a.g + b.g, a.b + b.b }; }
Rgb mix (Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }

//==============================================================================
// A linear-light float canvas into which lights are added.
struct Canvas
{
    Canvas (int w, int h) : width (w), height (h), pixels (static_cast<size_t> (w * h)) {}

    Rgb& at (int x, int y) { return pixels[static_cast<size_t> (y * width + x)]; }

    void add (int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        auto& p = at (x, y);
        p = p + c;
    }

    // A light of a given energy: a gaussian spot of radius `sigma` (pixels), spread bilinearly
    // when it is smaller than a pixel.
    void splat (float x, float y, float sigma, Rgb c)
    {
        if (sigma < 0.55f)
        {
            const int x0 = static_cast<int> (std::floor (x - 0.5f));
            const int y0 = static_cast<int> (std::floor (y - 0.5f));
            const float fx = x - 0.5f - static_cast<float> (x0);
            const float fy = y - 0.5f - static_cast<float> (y0);
            add (x0, y0, c * ((1 - fx) * (1 - fy)));
            add (x0 + 1, y0, c * (fx * (1 - fy)));
            add (x0, y0 + 1, c * ((1 - fx) * fy));
            add (x0 + 1, y0 + 1, c * (fx * fy));
            return;
        }

        const int reach = static_cast<int> (std::ceil (sigma * 2.6f));
        const int cx = static_cast<int> (std::floor (x));
        const int cy = static_cast<int> (std::floor (y));
        float total = 0.0f;
        float weights[17][17] {};
        const int r = std::min (reach, 8);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const float px = static_cast<float> (cx + dx) + 0.5f - x;
                const float py = static_cast<float> (cy + dy) + 0.5f - y;
                const float w = std::exp (-(px * px + py * py) / (2.0f * sigma * sigma));
                weights[dy + r][dx + r] = w;
                total += w;
            }
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                add (cx + dx, cy + dy, c * (weights[dy + r][dx + r] / total));
    }

    int width, height;
    std::vector<Rgb> pixels;
};

// Separable box blur, three passes approximate a gaussian.
void blur (std::vector<Rgb>& img, int w, int h, int radius)
{
    std::vector<Rgb> tmp (img.size());
    const float norm = 1.0f / static_cast<float> (2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            Rgb sum;
            for (int k = -radius; k <= radius; ++k)
                sum = sum + img[static_cast<size_t> (y * w + std::clamp (k, 0, w - 1))];
            for (int x = 0; x < w; ++x)
            {
                tmp[static_cast<size_t> (y * w + x)] = sum * norm;
                const auto& in = img[static_cast<size_t> (y * w + std::min (x + radius + 1, w - 1))];
                const auto& out = img[static_cast<size_t> (y * w + std::max (x - radius, 0))];
                sum = { sum.r + in.r - out.r, sum.g + in.g - out.g, sum.b + in.b - out.b };
            }
        }
        for (int x = 0; x < w; ++x)
        {
            Rgb sum;
            for (int k = -radius; k <= radius; ++k)
                sum = sum + tmp[static_cast<size_t> (std::clamp (k, 0, h - 1) * w + x)];
            for (int y = 0; y < h; ++y)
            {
                img[static_cast<size_t> (y * w + x)] = sum * norm;
                const auto& in = tmp[static_cast<size_t> (std::min (y + radius + 1, h - 1) * w + x)];
                const auto& out = tmp[static_cast<size_t> (std::max (y - radius, 0) * w + x)];
                sum = { sum.r + in.r - out.r, sum.g + in.g - out.g, sum.b + in.b - out.b };
            }
        }
    }
}

//==============================================================================
// The ground plane seen from the hill: a point at depth z (world units in front of the camera)
// and lateral position X projects to row horizon + focal / z and column centre + focal * X / z.
constexpr float focal = 1000.0f;
constexpr float centreX = sceneWidth * 0.5f;

float rowOfDepth (float z) { return horizon + focal * 0.42f / z; }
float depthOfRow (float y) { return focal * 0.42f / (y - horizon); }

// Edge of the hill in front of the viewer: row 700 at the right edge, 590 at the left, a long
// soft swell with some brush on its crest.
float hillEdge (float x, const std::vector<float>& brush)
{
    const float t = x / static_cast<float> (sceneWidth);
    const float s = t * t * (3.0f - 2.0f * t);                // smoothstep from left to right
    float y = 590.0f + 110.0f * s;
    y -= 16.0f * std::sin (3.14159265f * t) * (1.0f - t);     // a gentle shoulder on the left
    y += 6.0f * std::sin (t * 11.0f + 0.7f) * t;               // long undulation on the right
    const int i = std::clamp (static_cast<int> (x), 0, sceneWidth - 1);
    return y - brush[static_cast<size_t> (i)];
}

std::vector<float> makeBrush (Rng& rng)
{
    // Low bushes and a few trees along the crest, as a height above the smooth edge.
    std::vector<float> brush (static_cast<size_t> (sceneWidth), 0.0f);
    std::vector<float> noise (static_cast<size_t> (sceneWidth));
    for (auto& n : noise)
        n = rng.uniform();
    for (int pass = 0; pass < 3; ++pass)
        for (int x = 1; x < sceneWidth - 1; ++x)
            noise[static_cast<size_t> (x)] = (noise[static_cast<size_t> (x - 1)] + noise[static_cast<size_t> (x)]
                                              + noise[static_cast<size_t> (x + 1)]) / 3.0f;
    for (int x = 0; x < sceneWidth; ++x)
        brush[static_cast<size_t> (x)] = 2.0f + 5.0f * noise[static_cast<size_t> (x)] + rng.uniform() * 1.2f;

    for (int tree = 0; tree < 9; ++tree)
    {
        const float cx = rng.range (40.0f, 1880.0f);
        const float height = rng.range (14.0f, 46.0f);
        const float radius = height * rng.range (0.35f, 0.6f);
        for (int x = static_cast<int> (cx - radius); x <= static_cast<int> (cx + radius); ++x)
        {
            if (x < 0 || x >= sceneWidth)
                continue;
            const float d = (static_cast<float> (x) - cx) / radius;
            const float crown = height * std::sqrt (std::max (0.0f, 1.0f - d * d)) * (0.8f + 0.2f * rng.uniform());
            brush[static_cast<size_t> (x)] = std::max (brush[static_cast<size_t> (x)], crown);
        }
    }
    return brush;
}

Rgb lightColour (Rng& rng)
{
    const float pick = rng.uniform();
    if (pick < 0.52f) return { 1.0f, 0.55f, 0.18f };   // sodium orange
    if (pick < 0.72f) return { 1.0f, 0.72f, 0.38f };   // warm amber
    if (pick < 0.93f) return { 1.0f, 0.92f, 0.78f };   // warm white
    return { 0.82f, 0.90f, 1.0f };                       // cool white
}

// Attenuation of a light at depth z by the haze over the city.
float haze (float z) { return std::exp (-z / 260.0f); }

//==============================================================================
juce::Image drawScene()
{
    Rng rng (0x5EED'CA11'7A1Cull);
    Canvas lights (sceneWidth, sceneHeight);
    const auto brush = makeBrush (rng);

    const float zNear = depthOfRow (735.0f);
    const float zFar = depthOfRow (horizon + 0.6f);
    const float angle = 0.42f;   // the street grid is turned against the view
    const float ca = std::cos (angle), sa = std::sin (angle);
    const float block = 0.55f;   // world size of a city block

    auto project = [] (float X, float z, float& x, float& y)
    {
        x = centreX + focal * X / z;
        y = rowOfDepth (z);
    };

    // Districts: some parts of the city are denser and brighter than others.
    struct District { float X, z, radius, weight; };
    std::vector<District> districts;
    for (int i = 0; i < 26; ++i)
    {
        const float z = zNear * std::pow (zFar / zNear, std::pow (rng.uniform(), 1.3f));
        districts.push_back ({ rng.range (-0.75f, 0.75f) * z * 1.0f, z, z * rng.range (0.08f, 0.25f), rng.range (0.6f, 1.8f) });
    }
    auto districtWeight = [&] (float X, float z)
    {
        float w = 0.35f;
        for (const auto& d : districts)
        {
            const float dx = (X - d.X) / d.radius, dz = (z - d.z) / d.radius;
            w += d.weight * std::exp (-(dx * dx + dz * dz));
        }
        return w;
    };

    // Street lights, windows and signs.
    const int count = 260000;
    for (int i = 0; i < count; ++i)
    {
        // Depth log-uniform with a bias toward the near rows, so the foreground keeps some
        // single, distinct points and the distance fills into a dense carpet.
        const float t = std::pow (rng.uniform(), 1.25f);
        const float z = zNear * std::pow (zFar / zNear, t);
        const float halfWidth = 1.08f * centreX * z / focal;
        float X = rng.range (-halfWidth, halfWidth);
        float Z = z;

        const float keep = districtWeight (X, Z) / 2.2f;
        if (! rng.chance (std::min (keep, 1.0f)))
            continue;

        // Turn into the grid's frame and snap most points onto a street.
        float a = X * ca - Z * sa;
        float b = X * sa + Z * ca;
        const float kind = rng.uniform();
        float energy = 1.0f;
        if (kind < 0.42f)
        {
            a = std::round (a / block) * block + rng.gauss() * 0.01f;
        }
        else if (kind < 0.78f)
        {
            b = std::round (b / block) * block + rng.gauss() * 0.01f;
        }
        else
        {
            energy = 0.45f;   // a window or a yard light inside a block
        }
        X = a * ca + b * sa;
        Z = -a * sa + b * ca;
        if (Z < zNear * 0.98f)
            continue;

        float x, y;
        project (X, Z, x, y);
        if (x < -4 || x > sceneWidth + 4 || y > hillEdge (std::clamp (x, 0.0f, sceneWidth - 1.0f), brush) + 2)
            continue;

        // Brightness: log-normal spread, dimmed by distance and haze.
        const float spread = std::exp (rng.gauss() * 0.55f);
        const float distance = std::pow (zNear / Z, 0.35f);
        float e = 0.55f * energy * spread * distance * (0.25f + 0.75f * haze (Z));
        if (rng.chance (0.015f))
            e *= 3.5f;                        // a few brighter points: towers, stadium lights
        const float sigma = std::clamp (0.9f * std::pow (zNear / Z, 0.6f), 0.35f, 1.1f);
        lights.splat (x, y, sigma, lightColour (rng) * (e * 6.0f * sigma * sigma + e * 0.6f));
    }

    // Avenues and motorways with their light trails: curves on the ground plane.
    for (int road = 0; road < 11; ++road)
    {
        const bool motorway = road < 4;
        float X0 = rng.range (-0.9f, 0.9f) * zNear * (motorway ? 1.6f : 3.0f);
        const float heading = rng.range (-0.9f, 0.9f);
        const float bend = rng.range (-0.015f, 0.015f);
        const float zStart = zNear * rng.range (0.98f, motorway ? 1.2f : 3.0f);
        const float zEnd = zStart * rng.range (8.0f, 60.0f);
        const Rgb headlights { 1.0f, 0.93f, 0.82f };
        const Rgb streetLamps { 1.0f, 0.6f, 0.22f };
        const Rgb tail { 1.0f, 0.38f, 0.16f };

        float z = zStart;
        float X = X0;
        while (z < std::min (zEnd, zFar))
        {
            const float step = z * 0.0012f;
            X += (heading + bend * (z - zStart)) * step;
            z += step;
            float x, y;
            project (X, z, x, y);
            if (x < -2 || x > sceneWidth + 2)
                break;
            if (y > hillEdge (std::clamp (x, 0.0f, sceneWidth - 1.0f), brush))
                continue;

            const float fade = (0.25f + 0.75f * haze (z)) * std::pow (zNear / z, 0.3f);
            const float laneSpacing = 0.02f * focal / z;      // pixels between the two carriageways
            const float trail = (motorway ? 0.12f : 0.05f) * fade;
            lights.splat (x - laneSpacing, y, 0.5f, headlights * trail);
            lights.splat (x + laneSpacing, y, 0.5f, tail * (trail * 0.8f));
            if (rng.chance (motorway ? 0.05f : 0.08f))
                lights.splat (x + rng.range (-2.0f, 2.0f) * laneSpacing, y, 0.6f, streetLamps * (0.9f * fade));
        }
    }

    // Bloom: wide and narrow glows around the lights.
    auto glowWide = lights.pixels;
    blur (glowWide, sceneWidth, sceneHeight, 9);
    auto glowNear = lights.pixels;
    blur (glowNear, sceneWidth, sceneHeight, 2);

    // Compose sky, haze, lights and hill.
    juce::Image image (juce::Image::RGB, sceneWidth, sceneHeight, false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    const Rgb skyTop { 0.006f, 0.010f, 0.032f };
    const Rgb skyMid { 0.018f, 0.040f, 0.110f };
    const Rgb skyGlow { 0.16f, 0.32f, 0.62f };
    const Rgb cityHaze { 0.20f, 0.16f, 0.16f };
    const Rgb ground { 0.010f, 0.010f, 0.016f };

    // Faint stars in the upper sky.
    Canvas stars (sceneWidth, sceneHeight);
    for (int i = 0; i < 260; ++i)
    {
        const float y = horizon * std::pow (rng.uniform(), 1.6f) * 0.8f;
        stars.splat (rng.range (0.0f, sceneWidth), y, 0.45f, Rgb { 0.75f, 0.8f, 1.0f } * (0.03f + 0.08f * rng.uniform() * rng.uniform()));
    }

    for (int y = 0; y < sceneHeight; ++y)
    {
        const float fy = static_cast<float> (y) + 0.5f;
        for (int x = 0; x < sceneWidth; ++x)
        {
            const float fx = static_cast<float> (x) + 0.5f;
            Rgb c;
            if (fy < horizon)
            {
                const float t = fy / horizon;                         // 0 at the top, 1 at the horizon
                c = mix (skyTop, skyMid, std::pow (t, 1.4f));
                const float glow = std::exp (-(horizon - fy) / 38.0f);
                const float wide = std::exp (-(horizon - fy) / 120.0f);
                c = c + skyGlow * (0.85f * glow) + Rgb { 0.05f, 0.09f, 0.18f } * wide;
                // The light of the city under the glow, strongest in the middle of the view.
                const float dome = std::exp (-std::pow ((fx - 1010.0f) / 900.0f, 2.0f));
                c = c + Rgb { 0.10f, 0.09f, 0.11f } * (glow * dome);
                c = c + stars.at (x, y);
            }
            else
            {
                const float below = fy - horizon;
                c = mix (ground, Rgb { 0.05f, 0.045f, 0.06f }, std::exp (-below / 110.0f));
                c = c + skyGlow * (0.55f * std::exp (-below / 5.0f));       // the glow sits on the horizon
                c = c + cityHaze * (0.45f * std::exp (-below / 28.0f));
                const auto& l = lights.at (x, y);
                const auto& gw = glowWide[static_cast<size_t> (y * sceneWidth + x)];
                const auto& gn = glowNear[static_cast<size_t> (y * sceneWidth + x)];
                c = c + l + gn * 0.9f + gw * 1.6f;
            }

            // The hill in front, nearly black with a faint cool rim where it meets the city.
            const float edge = hillEdge (fx, brush);
            if (fy >= edge)
            {
                const float depth = fy - edge;
                Rgb hill { 0.004f, 0.005f, 0.008f };
                hill = hill + Rgb { 0.02f, 0.025f, 0.04f } * std::exp (-depth / 3.0f);
                const float cover = std::clamp (depth + 0.5f, 0.0f, 1.0f);
                c = mix (c, hill, cover);
            }

            // Filmic tone curve: bright cores go toward white, dark parts stay deep.
            auto tone = [] (float v)
            {
                v = std::max (v, 0.0f);
                const float mapped = 1.0f - std::exp (-v * 1.15f);
                return std::pow (mapped, 1.0f / 2.2f);
            };
            const float r = tone (c.r), g = tone (c.g), b = tone (c.b);
            // Dither before quantising so the sky gradient does not band.
            const float d = (rng.uniform() - 0.5f) / 255.0f;
            out.setPixelColour (x, y, juce::Colour::fromFloatRGBA (std::clamp (r + d, 0.0f, 1.0f),
                                                                   std::clamp (g + d, 0.0f, 1.0f),
                                                                   std::clamp (b + d, 0.0f, 1.0f), 1.0f));
        }
    }
    return image;
}

// The same picture at half size, each pixel the mean of a 2 x 2 block.
juce::Image halve (const juce::Image& source)
{
    const int w = source.getWidth() / 2, h = source.getHeight() / 2;
    juce::Image result (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k)
            {
                const auto c = in.getPixelColour (2 * x + (k & 1), 2 * y + (k >> 1));
                r += c.getRed(); g += c.getGreen(); b += c.getBlue();
            }
            out.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> ((r + 2) / 4),
                                                    static_cast<juce::uint8> ((g + 2) / 4),
                                                    static_cast<juce::uint8> ((b + 2) / 4)));
        }
    return result;
}

//==============================================================================
juce::Typeface::Ptr serifTypeface()
{
    // A high-contrast Didone when fonts-gfs-didot is installed, DejaVu Serif otherwise.
    for (const char* path : { "/usr/share/fonts/opentype/didot/GFSDidot.otf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf" })
    {
        juce::MemoryBlock data;
        if (juce::File (path).loadFileAsData (data) && data.getSize() > 0)
            if (auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
            {
                std::cout << "wordmark typeface: " << path << "\n";
                return face;
            }
    }
    return {};
}

juce::Image drawWordmark()
{
    constexpr int w = 987, h = 101;
    juce::Image image (juce::Image::ARGB, w, h, true);

    const auto face = serifTypeface();
    juce::Font font = face != nullptr ? juce::Font (face) : juce::Font (juce::Font::getDefaultSerifFontName(), 100.0f, juce::Font::plain);
    font = font.withHeight (100.0f).withExtraKerningFactor (0.16f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "TALM SAMPLES", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    // Fit the capitals into the picture with a small margin, keeping their proportions.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h)).reduced (3.0f, 4.0f);
    path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));

    // Letter shapes only in the alpha channel: the colour is pure white everywhere.
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto alpha = data.getPixelColour (x, y).getAlpha();
            data.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> (255), static_cast<juce::uint8> (255),
                                                     static_cast<juce::uint8> (255), alpha));
        }
    return image;
}

bool write (juce::ImageFileFormat& format, const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << "wrote " << file.getFullPathName() << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile ("resources");
    juce::File preview;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--preview" && i + 1 < argc)
            preview = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    folder.createDirectory();

    const auto scene2x = drawScene();
    const auto scene1x = halve (scene2x);

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    juce::PNGImageFormat png;

    bool ok = write (jpeg, scene2x, folder.getChildFile ("scene@2x.jpg"))
           && write (jpeg, scene1x, folder.getChildFile ("scene@1x.jpg"))
           && write (png, drawWordmark(), folder.getChildFile ("talm-samples-wordmark-white.png"));

    if (ok && preview != juce::File())
    {
        preview.createDirectory();
        ok = write (png, scene2x, preview.getChildFile ("scene@2x.png"))
          && write (png, scene1x, preview.getChildFile ("scene@1x.png"));
    }
    return ok ? 0 : 1;
}
