// The desktop's debugging and inspecting tools put themselves in the shell's place for
// the windows they make: kova-ide's main calls this once, before the shell starts.
#pragma once

void RegisterDebugTools();
