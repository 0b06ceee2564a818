// Qt's per-thread FreeType data, made once and never freed: see picture_leaks.cpp.
#pragma once

// Loads a first font with the leak checker passing over what is allocated meanwhile.
// Called once, after the application object is made.
void LoadFirstFontPastTheLeakChecker();
