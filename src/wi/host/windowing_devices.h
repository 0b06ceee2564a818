// The windowing side's devices of the host channel, put in place where the
// Qt side starts: in kova-ide at start-up, in kova when its windows' module
// loads; the System object's clipboard and fonts with them.
#pragma once

namespace kova {

// `right_arrow` sets whether the right arrow at the end of the session's
// last line extends it (a session window's matter: none in kova).
void install_windowing_devices(void (*right_arrow)(bool on) = nullptr);

}  // namespace kova
