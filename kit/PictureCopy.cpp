#include "kit/PictureCopy.h"

#include <cstring>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define SPCZ_WIDEN_SSSE3 1
#endif

namespace spczkit
{
namespace pictures
{

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using ListRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

// The software renderer's current state (target picture, clip, transform, fill), reached
// through a pointer to its protected state stack.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&RendererState::stack));
    }
};

// The colour bytes of the framework's RGB pixel sit where its ARGB pixel keeps the same
// colours, so that an RGB pixel widened to four bytes becomes an ARGB one by setting its alpha.
constexpr bool sameColourBytes = (int) juce::PixelRGB::indexR == (int) juce::PixelARGB::indexR
                              && (int) juce::PixelRGB::indexG == (int) juce::PixelARGB::indexG
                              && (int) juce::PixelRGB::indexB == (int) juce::PixelARGB::indexB;

#if SPCZ_WIDEN_SSSE3
// Widens the first pixels of a row of 3-byte pixels to opaque 4-byte ones, four at a time by one
// byte shuffle, reading no byte past the row; returns how many it did.
__attribute__ ((target ("ssse3"))) int widenFour (juce::uint32* dest, const juce::uint8* src, int width) noexcept
{
    const auto order = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
    int i = 0;
    for (; i + 6 <= width; i += 4)  // 16 bytes read, 12 used
    {
        const auto in = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 3 * i));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_or_si128 (_mm_shuffle_epi8 (in, order), alpha));
    }
    return i;
}

bool hasSsse3() noexcept
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports ("ssse3"));
    return has;
}
#endif

// One row of width pixels, as the framework's image fill copies a row of an opaque source at
// full opacity: a byte copy between RGB pictures of one pixel stride, else each destination
// pixel set from its source pixel (an ARGB one becomes opaque).
void copyRow (juce::uint8* dest, const juce::Image::BitmapData& out, const juce::uint8* src,
              const juce::Image::BitmapData& in, int width) noexcept
{
    if (out.pixelFormat == juce::Image::RGB && out.pixelStride == in.pixelStride)
    {
        std::memcpy (dest, src, (size_t) width * (size_t) in.pixelStride);
        return;
    }

    if (out.pixelFormat == juce::Image::ARGB)
    {
        auto* d = reinterpret_cast<juce::uint32*> (dest);
        const auto alpha = (juce::uint32) 0xff << (8 * juce::PixelARGB::indexA);

        if (sameColourBytes && in.pixelStride == 4)
        {
            for (int i = 0; i < width; ++i)
            {
                juce::uint32 v;
                std::memcpy (&v, src + 4 * i, 4);
                d[i] = v | alpha;
            }
            return;
        }

        if (sameColourBytes && in.pixelStride == 3)
        {
            int i = 0;
           #if SPCZ_WIDEN_SSSE3
            if (hasSsse3())
                i = widenFour (d, src, width);
           #endif
            for (; i < width; ++i)
            {
                const auto* s = src + 3 * i;
                d[i] = alpha | ((juce::uint32) s[0] | ((juce::uint32) s[1] << 8) | ((juce::uint32) s[2] << 16));
            }
            return;
        }

        for (int i = 0; i < width; ++i)
            reinterpret_cast<juce::PixelARGB*> (dest + 4 * i)
                ->set (*reinterpret_cast<const juce::PixelRGB*> (src + in.pixelStride * i));
        return;
    }

    for (int i = 0; i < width; ++i)
        reinterpret_cast<juce::PixelRGB*> (dest + out.pixelStride * i)
            ->set (*reinterpret_cast<const juce::PixelRGB*> (src + in.pixelStride * i));
}
} // namespace

bool copyOpaque (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& transform)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr || ! picture.isValid() || picture.getFormat() != juce::Image::RGB)
        return false;

    auto& state = RendererState::of (*renderer);
    auto& target = state.image;
    if (! target.isValid()
        || (target.getFormat() != juce::Image::RGB && target.getFormat() != juce::Image::ARGB)
        || target.getPixelData() == picture.getPixelData())
        return false;

    if (state.clip == nullptr || state.fillType.colour.isTransparent())
        return true;  // the framework draws nothing either

    if (state.fillType.colour.getAlpha() != 0xff)
        return false;

    const auto* region = dynamic_cast<const ListRegion*> (state.clip.get());
    if (region == nullptr)
        return false;

    // The framework's test for a plain blit, and its rounding of the offset.
    const auto t = state.transform.getTransformWith (transform);
    constexpr float tolerance = 0.002f;
    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance
           && std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance))
        return false;

    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight())
                          .getIntersection (target.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    for (const auto& rectangle : region->clip)
    {
        const auto r = rectangle.getIntersection (area);
        if (r.isEmpty())
            continue;

        juce::Image::BitmapData out (target, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                                     juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < r.getHeight(); ++y)
            copyRow (out.getLinePointer (y), out, in.getPixelPointer (r.getX() - tx, r.getY() + y - ty),
                     in, r.getWidth());
    }

    return true;
}

} // namespace pictures
} // namespace spczkit
