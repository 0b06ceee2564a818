// The Image objects' entry for the programs that install the window objects' classes.
#pragma once

namespace kova {

// Enters Image in the System object's table of makers.
void install_image_objects();

}  // namespace kova
