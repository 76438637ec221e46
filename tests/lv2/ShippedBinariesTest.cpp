// The shipped plug-in binaries carry none of the framework's plug-in hosting code: the VST3 host
// side is compiled only into the programs that load plug-ins.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string contents (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Type names of the VST3 host side's classes, as the compiler stores them for run-time types.
const char* const hostingTypes[] = { "N4juce18VST3PluginInstanceE", "N4juce15VST3HostContextE" };

bool hasHostingCode (const std::string& binary)
{
    for (const auto* name : hostingTypes)
        if (binary.find (name) != std::string::npos)
            return true;
    return false;
}

TEST (ShippedBinaries, TheHostingLibraryHoldsTheVst3HostSide)
{
    const auto library = contents (SPCZ_HOSTING_LIBRARY);
    ASSERT_FALSE (library.empty()) << SPCZ_HOSTING_LIBRARY;
    EXPECT_TRUE (hasHostingCode (library));
}

TEST (ShippedBinaries, CarryNoPluginHostingCode)
{
    for (const auto* path : { SPCZ_VST3_BINARY, SPCZ_LV2_BINARY })
    {
        const auto binary = contents (path);
        ASSERT_GT (binary.size(), 100000u) << path;
        EXPECT_FALSE (hasHostingCode (binary)) << path;
    }
}
} // namespace
