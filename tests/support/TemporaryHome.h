// A fresh temporary folder as HOME (and the XDG folders inside it) for a test or fuzz program,
// so nothing it saves reaches the user's own folders; removed again by removeTemporaryHome.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport
{

inline void useTemporaryHome (const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (char* made = ::mkdtemp (pattern.data()))
    {
        const std::string home = made;
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    }
}

// Removes HOME when it is a folder that useTemporaryHome made with this prefix.
inline void removeTemporaryHome (const std::string& prefix)
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && std::string (home).find (prefix) != std::string::npos)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
}

} // namespace testsupport
