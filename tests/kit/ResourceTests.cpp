// The embedded resource table and the lookup by asset file name.
#include "editor/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
struct Asset
{
    const char* fileName;
    const char* resourceName;
    const char* folder;   // where the build took it from
};

// Index order of the table.
const Asset assets[] {
    { "DMSans-Regular.ttf", "DMSansRegular_ttf", SPCZ_BINARY_DIR "/resources" },
    { "DMSans-Bold.ttf", "DMSansBold_ttf", SPCZ_BINARY_DIR "/resources" },
    { "scene@1x.jpg", "scene1x_jpg", SPCZ_SOURCE_DIR "/resources" },
    { "scene@2x.jpg", "scene2x_jpg", SPCZ_SOURCE_DIR "/resources" },
    { "talm-samples-wordmark-white.png", "talmsampleswordmarkwhite_png", SPCZ_SOURCE_DIR "/resources" },
};
} // namespace

TEST (BinaryData, TableListsTheFiveAssetsInOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], assets[i].resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], assets[i].fileName);
    }
}

TEST (BinaryData, ResourcesHoldTheBytesOfOurFiles)
{
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.fileName);
        const auto file = juce::File (asset.folder).getChildFile (asset.fileName);
        ASSERT_TRUE (file.existsAsFile());
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));

        int size = -1;
        const char* data = BinaryData::getNamedResource (asset.resourceName, size);
        ASSERT_NE (data, nullptr);
        ASSERT_EQ (static_cast<size_t> (size), expected.getSize());
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
    }
}

TEST (BinaryData, UnknownOrEmptyResourceNameGivesNothing)
{
    for (const char* name : { "scene3x_jpg", "", static_cast<const char*> (nullptr) })
    {
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resource, EveryAssetFileNameIsFound)
{
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.fileName);
        int size = -1;
        const char* data = resource (asset.fileName, size);
        int expectedSize = 0;
        const char* expected = BinaryData::getNamedResource (asset.resourceName, expectedSize);
        EXPECT_EQ (data, expected);
        EXPECT_EQ (size, expectedSize);
        EXPECT_EQ (static_cast<juce::int64> (size), juce::File (asset.folder).getChildFile (asset.fileName).getSize());
    }
}

TEST (Resource, NamesOutsideTheTableGiveNullAndZero)
{
    // Resource names, other cases and near misses are not asset file names.
    for (const char* name : { "scene@3x.jpg", "scene2x_jpg", "SCENE@2X.JPG", "DMSans-Regular", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = 99;
        EXPECT_EQ (resource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resource, PicturesDecodeAtTheirSizes)
{
    struct Picture { const char* fileName; int width, height; bool alpha; };
    const Picture pictures[] {
        { "scene@1x.jpg", 960, 504, false },
        { "scene@2x.jpg", 1920, 1008, false },
        { "talm-samples-wordmark-white.png", 987, 101, true },
    };
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.fileName);
        int size = 0;
        const char* data = resource (p.fileName, size);
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha);
    }
}
