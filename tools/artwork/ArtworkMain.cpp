// veyrant-artwork: draws the editor's backdrop and the maker's wordmark into resources/.
//
//   veyrant-artwork [output folder] [--preview folder]
//
// Writes scene@2x.jpg (1920 x 1008), scene@1x.jpg (960 x 504, the same picture halved by 2 x 2
// averaging) and talm-samples-wordmark-white.png (987 x 101, white on transparency). With
// --preview it also writes PNG copies of the scenes there, for looking at them.
//
// The scene: a night city seen from a hill. A navy sky brightens to a blue glow at a straight
// horizon (row 250 of 1008); below it a perspective field of street lamps on a turned street
// grid, scattered windows, a winding river and the light trails of a few motorways, densest and
// hazy toward the horizon; a black hill rises from the right to the left across the lower part.
// Everything comes from one seeded generator, so a run always gives the same bytes.
//
// The build makes this program but does not run it; run it from the repository root after a
// change and commit the pictures. The wordmark uses GFS Didot (fonts-gfs-didot, installed by
// tools/setup.sh) and falls back to DejaVu Serif.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <unordered_set>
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
    // Grass and low bushes along the crest, as a height above the smooth edge: value noise at a
    // few scales, sharpened into clumps, with fine blades on top.
    std::vector<float> brush (static_cast<size_t> (sceneWidth), 0.0f);
    auto octave = [&] (int period, float amplitude)
    {
        std::vector<float> knots (static_cast<size_t> (sceneWidth / period + 2));
        for (auto& k : knots)
            k = rng.uniform();
        for (int x = 0; x < sceneWidth; ++x)
        {
            const int i = x / period;
            const float f = static_cast<float> (x % period) / static_cast<float> (period);
            const float s = f * f * (3.0f - 2.0f * f);
            brush[static_cast<size_t> (x)] += amplitude * (knots[static_cast<size_t> (i)] * (1.0f - s)
                                                           + knots[static_cast<size_t> (i + 1)] * s);
        }
    };
    octave (260, 4.0f);
    octave (70, 5.0f);
    octave (18, 3.0f);
    for (int x = 0; x < sceneWidth; ++x)
    {
        auto& b = brush[static_cast<size_t> (x)];
        b = std::max (0.0f, b - 4.0f);
        b = b * b / 6.0f;
        b += 1.0f + rng.uniform() * rng.uniform() * 3.0f;   // blades of grass
    }
    return brush;
}

Rgb lightColour (Rng& rng)
{
    const float pick = rng.uniform();
    if (pick < 0.42f) return { 1.0f, 0.55f, 0.18f };   // sodium orange
    if (pick < 0.60f) return { 1.0f, 0.72f, 0.38f };   // warm amber
    if (pick < 0.84f) return { 1.0f, 0.94f, 0.84f };   // warm white
    return { 0.86f, 0.92f, 1.0f };                       // cool white
}

// Attenuation of a light at depth z by the haze over the city.
float haze (float z) { return std::exp (-z / 110.0f); }

//==============================================================================
juce::Image drawScene()
{
    Rng rng (0x5EED'CA11'7A1Cull);
    Canvas lights (sceneWidth, sceneHeight);
    const auto brush = makeBrush (rng);

    const float zNear = depthOfRow (735.0f);
    const float zFar = depthOfRow (horizon + 0.6f);
    const float angle = 0.42f;   // the street grid is turned against the view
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

    // A river winds through the city toward the horizon, and parks leave dark patches.
    auto riverOffset = [] (float X, float z)
    {
        // It meanders across the view: its screen position swings with the log of the depth.
        const float centre = z * (0.22f + 0.3f * std::sin (1.9f * std::log (z) + 0.2f));
        return std::abs (X - centre) / (0.09f + 0.0012f * z);   // below 1: on the water
    };
    struct Park { float X, z, radius; };
    std::vector<Park> parks;
    for (int i = 0; i < 14; ++i)
    {
        const float z = zNear * std::pow (zFar / zNear, std::pow (rng.uniform(), 1.5f) * 0.8f);
        parks.push_back ({ rng.range (-0.7f, 0.7f) * z, z, z * rng.range (0.02f, 0.06f) });
    }
    auto parkShade = [&] (float X, float z)
    {
        float shade = 1.0f;
        for (const auto& p : parks)
        {
            const float dx = (X - p.X) / p.radius, dz = (z - p.z) / (p.radius * 1.4f);
            shade *= 1.0f - 0.92f * std::exp (-std::pow (dx * dx + dz * dz, 2.0f));
        }
        return shade;
    };

    // Street lamps: two families of streets crossing at right angles on the turned grid. Each
    // street is walked from the hill toward the horizon; near the viewer its lamps are single
    // points at a regular spacing, far away they merge into lines of light. Not every street is
    // lit along its whole length, and streets differ in colour (sodium orange or white).
    auto hash = [] (int64_t a, int64_t b)
    {
        uint64_t h = static_cast<uint64_t> (a) * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t> (b) + 0x632BE59BD9B4E019ULL);
        h ^= h >> 31; h *= 0xBF58476D1CE4E5B9ULL; h ^= h >> 29;
        return static_cast<float> (h >> 40) * (1.0f / 16777216.0f);
    };
    const float ca = std::cos (angle), sa = std::sin (angle);
    const float spacing = block / 6.0f;
    const float streetReach = 180.0f;     // beyond this the streets are lost in the haze
    for (int family = 0; family < 2; ++family)
    {
        // Family 0: streets of constant a (running along b); family 1: constant b.
        const int kMax = static_cast<int> (streetReach * 1.6f / block);
        for (int k = -kMax; k <= kMax; ++k)
        {
            const int64_t id = k * 2 + family;
            if (hash (id, 1) > 0.8f)
                continue;
            const bool sodium = hash (id, 2) < 0.68f;
            const float streetGain = 0.6f + 0.8f * hash (id, 3) + (hash (id, 4) < 0.06f ? 1.6f : 0.0f);
            const float fixed = static_cast<float> (k) * block;

            // The along-coordinate range for which the street lies between zNear and streetReach.
            auto depthAt = [&] (float along)
            {
                return family == 0 ? -fixed * sa + along * ca : -along * sa + fixed * ca;
            };
            auto lateralAt = [&] (float along)
            {
                return family == 0 ? fixed * ca + along * sa : along * ca + fixed * sa;
            };
            const float d0 = family == 0 ? (zNear + fixed * sa) / ca : (fixed * ca - zNear) / sa;
            const float d1 = family == 0 ? (streetReach + fixed * sa) / ca : (fixed * ca - streetReach) / sa;
            float along = std::min (d0, d1), end = std::max (d0, d1);
            int64_t lastLamp = std::numeric_limits<int64_t>::min();

            while (along < end)
            {
                const float z = std::max (depthAt (along), zNear);
                const float step = std::max (z * 0.0012f, 0.0005f);
                along += step;
                const float X = lateralAt (along);
                const float Z = depthAt (along);
                if (Z < zNear || Z > streetReach)
                    continue;
                const float xs = centreX + focal * X / Z;
                if (xs < -3.0f || xs > sceneWidth + 3.0f)
                    continue;
                if (hash (id, static_cast<int64_t> (std::floor (along / (block * 2.5f)))) > 0.78f)
                    continue;
                if (riverOffset (X, Z) < 1.0f)
                    continue;
                const float ys = rowOfDepth (Z);
                if (ys > hillEdge (std::clamp (xs, 0.0f, sceneWidth - 1.0f), brush) + 1.0f)
                    continue;

                const float fade = (0.02f + 0.98f * std::exp (-Z / 40.0f)) * std::pow (zNear / Z, 0.6f) * streetGain
                                   * parkShade (X, Z);
                const Rgb colour = sodium ? Rgb { 1.0f, 0.55f, 0.19f } : Rgb { 1.0f, 0.9f, 0.76f };
                if (step < spacing)
                {
                    const auto lamp = static_cast<int64_t> (std::floor (along / spacing));
                    if (lamp == lastLamp)
                        continue;
                    lastLamp = lamp;
                    const float sigma = std::clamp (0.75f * std::pow (zNear / Z, 0.5f), 0.4f, 0.9f);
                    const float e = 1.2f * fade * std::exp (rng.gauss() * 0.35f);
                    lights.splat (xs, ys, sigma, colour * (e * (1.0f + 4.0f * sigma * sigma)));
                }
                else
                {
                    lights.splat (xs, ys, 0.45f, colour * (0.5f * fade * std::min (step / spacing, 3.0f)));
                }
            }
        }
    }

    // Windows, yards, signs: scattered lights of every colour, densest in the districts.
    const int count = 230000;
    for (int i = 0; i < count; ++i)
    {
        // Depth log-uniform with a bias toward the near rows, so the foreground keeps some
        // single, distinct points and the distance fills into a dense carpet.
        const float t = std::pow (rng.uniform(), 1.2f);
        const float Z = zNear * std::pow (zFar / zNear, t);
        const float halfWidth = 1.08f * centreX * Z / focal;
        const float X = rng.range (-halfWidth, halfWidth);

        const float keep = districtWeight (X, Z) / 2.6f * parkShade (X, Z)
                           * std::clamp (0.45f + 0.2f * std::log (Z / zNear), 0.0f, 1.0f);
        if (! rng.chance (std::min (keep, 1.0f)) || riverOffset (X, Z) < 1.0f)
            continue;

        float x, y;
        project (X, Z, x, y);
        if (x < -4 || x > sceneWidth + 4 || y > hillEdge (std::clamp (x, 0.0f, sceneWidth - 1.0f), brush) + 2)
            continue;

        // Brightness: log-normal spread, dimmed by distance and haze.
        const float spread = std::exp (rng.gauss() * 0.6f);
        const float distance = std::pow (zNear / Z, 0.3f);
        float e = 0.15f * spread * distance * (0.04f + 0.96f * haze (Z));
        if (rng.chance (0.012f))
            e *= 5.0f;                        // a few brighter points: towers, stadium lights
        const float sigma = std::clamp (0.8f * std::pow (zNear / Z, 0.6f), 0.35f, 1.0f);
        lights.splat (x, y, sigma, lightColour (rng) * (e * 6.0f * sigma * sigma + e * 0.6f));
    }

    // Avenues and motorways with their light trails: curves on the ground plane.
    for (int road = 0; road < 14; ++road)
    {
        const bool motorway = road < 5;
        float X0 = rng.range (-0.9f, 0.9f) * zNear * (motorway ? 1.6f : 3.0f);
        const float heading = rng.range (-0.9f, 0.9f);
        const float bend = rng.range (-0.25f, 0.25f);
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
            X += (heading + bend * std::log (z / zStart)) * step;
            z += step;
            float x, y;
            project (X, z, x, y);
            if (x < -2 || x > sceneWidth + 2)
                break;
            if (y > hillEdge (std::clamp (x, 0.0f, sceneWidth - 1.0f), brush))
                continue;

            const float fade = (0.25f + 0.75f * haze (z)) * std::pow (zNear / z, 0.3f);
            const float laneSpacing = 0.02f * focal / z;      // pixels between the two carriageways
            const float trail = (motorway ? 0.07f : 0.03f) * fade;
            lights.splat (x - laneSpacing, y, 0.5f, headlights * trail);
            lights.splat (x + laneSpacing, y, 0.5f, tail * (trail * 0.8f));
            if (rng.chance (motorway ? 0.05f : 0.08f))
                lights.splat (x + rng.range (-2.0f, 2.0f) * laneSpacing, y, 0.6f, streetLamps * (0.6f * fade));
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

    const Rgb skyTop { 0.0008f, 0.0016f, 0.0065f };
    const Rgb skyMid { 0.003f, 0.007f, 0.025f };
    const Rgb skyGlow { 0.045f, 0.17f, 0.62f };
    const Rgb cityHaze { 0.09f, 0.06f, 0.05f };
    const Rgb ground { 0.0004f, 0.0004f, 0.0007f };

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
                c = c + skyGlow * glow + Rgb { 0.008f, 0.03f, 0.1f } * wide;
                // The light of the city under the glow, strongest in the middle of the view.
                const float dome = std::exp (-std::pow ((fx - 1010.0f) / 900.0f, 2.0f));
                c = c + Rgb { 0.03f, 0.025f, 0.02f } * (glow * dome);
                c = c + stars.at (x, y);
            }
            else
            {
                const float below = fy - horizon;
                c = mix (ground, Rgb { 0.006f, 0.005f, 0.008f }, std::exp (-below / 110.0f));
                c = c + skyGlow * (0.35f * std::exp (-below / 4.0f));       // the glow sits on the horizon
                c = c + cityHaze * (0.45f * std::exp (-below / 28.0f)) + Rgb { 0.16f, 0.085f, 0.04f } * (0.5f * std::exp (-below / 14.0f));
                const auto& l = lights.at (x, y);
                const auto& gw = glowWide[static_cast<size_t> (y * sceneWidth + x)];
                const auto& gn = glowNear[static_cast<size_t> (y * sceneWidth + x)];
                // Water: a faint sheen of the sky glow, darker toward the viewer.
                const float z = depthOfRow (fy);
                const float X = (fx - centreX) * z / focal;
                const float water = riverOffset (X, z);
                if (water < 1.2f)
                {
                    const float cover = std::clamp ((1.2f - water) * 5.0f, 0.0f, 1.0f);
                    c = mix (c, Rgb { 0.0012f, 0.0022f, 0.006f } + skyGlow * (0.05f * std::exp (-below / 30.0f)), cover * 0.9f);
                }
                c = c + (l + gn * 0.7f + gw * 1.0f) * 1.5f;
            }

            // The hill in front, nearly black with a faint cool rim where it meets the city.
            const float edge = hillEdge (fx, brush);
            if (fy >= edge)
            {
                const float depth = fy - edge;
                Rgb hill { 0.00004f, 0.00005f, 0.00009f };
                hill = hill + Rgb { 0.0012f, 0.0014f, 0.0024f } * std::exp (-depth / 2.5f)
                            + Rgb { 0.00008f, 0.0001f, 0.0002f } * std::exp (-depth / 60.0f);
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
        juce::Image wordmarkOnScene = scene1x.createCopy();
        {
            juce::Graphics g (wordmarkOnScene);
            const auto wordmark = drawWordmark();
            g.drawImageAt (wordmark.rescaled (wordmark.getWidth() / 3, wordmark.getHeight() / 3, juce::Graphics::highResamplingQuality), 20, 20);
            g.drawImageAt (wordmark, -20, 380);
        }
        ok = write (png, scene2x, preview.getChildFile ("scene@2x.png"))
          && write (png, scene1x, preview.getChildFile ("scene@1x.png"))
          && write (png, wordmarkOnScene, preview.getChildFile ("wordmark-on-scene.png"))
          && write (png, scene2x.getClippedImage ({ 480, 200, 960, 504 }).createCopy(), preview.getChildFile ("scene@2x-centre.png"));
    }
    return ok ? 0 : 1;
}
