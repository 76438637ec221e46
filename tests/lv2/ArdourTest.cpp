// Ardour (7, headless through its Lua session tool) loads the built bundle into a track of a
// session on its dummy audio back end and reports what its mixer shows: the plug-in's category and
// its audio ports' names, groups and sidechain marks. Ardour is no build dependency: without
// ardour7-lua on PATH the test is skipped.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using namespace lv2test;

const char* const script = R"lua(
AudioEngine:set_backend ("None (Dummy)", "", "")
create_session (SESSION, "spcz", 48000)
local track = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin (Session, "http://talmsamples.com/plugins/spectrum-analyzer", ARDOUR.PluginType.LV2, "")
if p:isnil() then print ("no plug-in") else
  track:add_processor_by_index (p, 0, nil, true)
  local plugin = p:to_insert():plugin (0)
  print ("category=" .. plugin:get_info().category)
  for i = 0, 3 do
    local d = plugin:describe_io_port (ARDOUR.DataType ("audio"), true, i)
    print ("in " .. i .. "=" .. d.name .. "|" .. d.group_name .. "|" .. tostring (d.is_sidechain))
  end
  for i = 0, 1 do
    local d = plugin:describe_io_port (ARDOUR.DataType ("audio"), false, i)
    print ("out " .. i .. "=" .. d.name .. "|" .. d.group_name)
  end
end
close_session ()
)lua";
} // namespace

TEST (Ardour, FilesThePluginAsAnAnalyserAndNamesItsPortsByBusAndChannel)
{
    if (! onPath ("ardour7-lua"))
        GTEST_SKIP() << "Ardour 7 is not installed (apt-get install ardour)";
    // A sanitizer build's plug-in needs the sanitizer's runtime preloaded into the host, and
    // Ardour's session tool hangs with it; the description it reads is the same in every build.
    if (const std::string runtime = SPCZ_SANITIZER_RUNTIME; ! runtime.empty())
        GTEST_SKIP() << "not in a sanitizer build";

    namespace fs = std::filesystem;
    const auto folder = fs::temp_directory_path() / ("spcz-ardour-" + std::to_string (::getpid()));
    fs::remove_all (folder);
    fs::create_directories (folder);
    const auto scriptFile = folder / "load.lua";
    std::ofstream (scriptFile) << "SESSION = \"" << (folder / "session").string() << "\"\n" << script;

    const auto r = run ({ "ardour7-lua", scriptFile.string() },
                        { { "LV2_PATH", std::string (SPCZ_LV2_PATH) + ":/usr/lib/lv2" } });
    fs::remove_all (folder);
    ASSERT_TRUE (r.finished) << r.output;
    EXPECT_EQ (r.exitCode, 0) << r.output;

    const char* const shown[] = {
        "category=Analyser Plugin\n",
        "in 0=Input L|Input|false\n",     "in 1=Input R|Input|false\n",
        "in 2=Sidechain L|Sidechain|true\n", "in 3=Sidechain R|Sidechain|true\n",
        "out 0=Output L|Output\n",        "out 1=Output R|Output\n",
    };
    for (const auto* line : shown)
        EXPECT_NE (r.output.find (line), std::string::npos) << "missing: " << line << r.output;
}
