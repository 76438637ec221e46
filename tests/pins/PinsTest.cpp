// The configure step on this source tree, in temporary build folders: it refuses a JUCE whose
// juce_core says another version than the one the picture copy's use of the renderer's internals
// is written for, and DM Sans files whose checksums are not the pinned ones.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace lv2test;

class Configure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("spcz-pins-" + std::to_string (::getpid()) + "-"
                                            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (root);
        fs::create_directories (root);
    }
    void TearDown() override { fs::remove_all (root); }

    // A JUCE package whose config names a modules folder with only juce_core's version header.
    fs::path fakeJuce (const std::string& major, const std::string& minor, const std::string& build)
    {
        const auto dir = root / ("juce-" + major + "." + minor + "." + build);
        const auto header = dir / "modules" / "juce_core" / "system" / "juce_StandardHeader.h";
        fs::create_directories (header.parent_path());
        std::ofstream (header) << "#pragma once\n#define JUCE_MAJOR_VERSION      " << major
                               << "\n#define JUCE_MINOR_VERSION      " << minor
                               << "\n#define JUCE_BUILDNUMBER        " << build << "\n";
        std::ofstream (dir / "JUCEConfig.cmake") << "set(JUCE_MODULES_DIR \"" << (dir / "modules").string() << "\")\n";
        return dir;
    }

    lv2test::Run configure (const fs::path& juceDir, const fs::path& fontPackage)
    {
        const auto build = root / ("build-" + std::to_string (++runs));
        return run ({ SPCZ_CMAKE, "-S", SPCZ_SOURCE_DIR, "-B", build.string(),
                      "-DCMAKE_C_COMPILER=" SPCZ_C_COMPILER, "-DCMAKE_CXX_COMPILER=" SPCZ_CXX_COMPILER,
                      "-DJUCE_DIR=" + juceDir.string(), "-DSPCZ_FONT_PACKAGE=" + fontPackage.string(),
                      "-DSPCZ_BUILD_TESTS=OFF", "-DSPCZ_BUILD_BENCH=OFF", "-DSPCZ_BUILD_TOOLS=OFF" },
                    {}, std::chrono::milliseconds (120000));
    }

    fs::path root;
    int runs = 0;
};

// CMake wraps a message's lines: the output with every run of white space as one space.
std::string flat (const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (! std::isspace ((unsigned char) c))
            out += c;
        else if (! out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

const std::string refusal = "but this project needs JUCE 7.0.5 exactly";
const std::string fontRefusal = "it is not the file this build embeds";
} // namespace

TEST_F (Configure, RefusesAnotherJuceWithAMessageThatNamesBothVersions)
{
    const struct { const char *major, *minor, *build, *found; } others[] = {
        { "7", "0", "12", "JUCE 7.0.12 found" },
        { "7", "0", "4", "JUCE 7.0.4 found" },
        { "8", "0", "5", "JUCE 8.0.5 found" },
    };
    for (const auto& other : others)
    {
        const auto r = configure (fakeJuce (other.major, other.minor, other.build), SPCZ_FONT_PACKAGE);
        ASSERT_TRUE (r.finished);
        EXPECT_NE (r.exitCode, 0) << r.output;
        EXPECT_NE (flat (r.output).find (other.found), std::string::npos) << r.output;
        EXPECT_NE (flat (r.output).find (refusal), std::string::npos) << r.output;
    }

    // The version the code is written for gets past the check (this fake has no modules, so the
    // configure stops later).
    const auto r = configure (fakeJuce ("7", "0", "5"), SPCZ_FONT_PACKAGE);
    EXPECT_EQ (flat (r.output).find ("found ("), std::string::npos) << r.output;
    EXPECT_EQ (flat (r.output).find (refusal), std::string::npos) << r.output;
}

TEST_F (Configure, RefusesADmSansFileWhoseChecksumIsNotThePinnedOne)
{
    const auto package = root / "dm-sans";
    for (const char* name : { "400Regular/DMSans_400Regular.ttf", "700Bold/DMSans_700Bold.ttf", "LICENSE_FONT" })
    {
        fs::create_directories ((package / name).parent_path());
        fs::copy_file (fs::path (SPCZ_FONT_PACKAGE) / name, package / name);
    }

    // The files as installed pass.
    const auto juce = fakeJuce ("7", "0", "5");
    auto r = configure (juce, package);
    EXPECT_EQ (flat (r.output).find ("DM Sans file"), std::string::npos) << r.output;

    for (const char* name : { "700Bold/DMSans_700Bold.ttf", "LICENSE_FONT" })
    {
        SCOPED_TRACE (name);
        const auto aside = root / "aside";
        fs::copy_file (package / name, aside, fs::copy_options::overwrite_existing);
        {
            std::fstream f (package / name, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg (100);
            const auto byte = (char) (f.get() ^ 0xff);
            f.seekp (100);
            f.put (byte);
        }
        r = configure (juce, package);
        EXPECT_NE (r.exitCode, 0) << r.output;
        EXPECT_NE (flat (r.output).find (fontRefusal), std::string::npos) << r.output;
        EXPECT_NE (flat (r.output).find (name), std::string::npos) << r.output;
        fs::copy_file (aside, package / name, fs::copy_options::overwrite_existing);
    }
}
