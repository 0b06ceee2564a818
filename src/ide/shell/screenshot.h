// The screen as a picture: the menu bar of the current menu list across the top, then
// every visible window at its place, back to front, on the desktop's ground.
#pragma once

#include <string>

// Saves the picture as PNG; false when it cannot be written.
bool SaveScreenshot(const std::string& path);
