// The System object's clipboard and font list, served on the desktop's side: put in
// place with the host channel's windowing devices.
#pragma once

namespace kova {

void install_system_object_services();

}  // namespace kova
