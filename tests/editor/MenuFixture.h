// The editor with its menus recorded instead of shown, an empty presets folder, and no message
// box left open after a test.
#pragma once

#include "tests/editor/CommandsSupport.h"
#include "tests/editor/EditorFixture.h"

#include "processor/PresetFile.h"

namespace commandstest
{

class MenuTest : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        prepareScreen();
        SPCZPresetFile::defaultFolder().deleteRecursively();
        EditorTest::SetUp();
        recordMenus (*editor, shown);
    }

    void TearDown() override
    {
        closeAllBoxesOfTheTest();
        EditorTest::TearDown();
        SPCZPresetFile::defaultFolder().deleteRecursively();
    }

    std::vector<ShownMenu> shown;
};

} // namespace commandstest
