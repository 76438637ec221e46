// The editor-side runs of the host: the editor in a window, and the editor rendered to a PNG.
#include "tools/host/RunLoop.h"

namespace host
{

bool editorAvailable() { return false; }
int runWindow (Session&) { return 1; }
int runPng (Session&) { return 1; }

} // namespace host
