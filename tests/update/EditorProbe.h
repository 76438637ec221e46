// Test access to the editor's update service and its menu commands.
#pragma once

#include "editor/VantleEditor.h"

struct VantleEditorProbe
{
    static talmsamples::update::UpdateChecker& updates (VantleEditor& e) { return e.updates; }
    static void chooseMainItem (VantleEditor& e, int id) { e.chooseMainItem (id); }
};
