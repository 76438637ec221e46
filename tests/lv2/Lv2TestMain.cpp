// The LV2 tests run with HOME in a temporary folder, so neither the plug-in nor JACK or jalv
// touch the user's own files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "spcz-lv2-home-XXXXXX").string();
    if (::mkdtemp (home.data()) != nullptr)
        ::setenv ("HOME", home.c_str(), 1);
    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all (home, ec);
    return result;
}
