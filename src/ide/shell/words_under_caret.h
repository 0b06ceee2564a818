// The word rules of the text windows: which characters make up names, the word at
// or before a position, and the names in a selection that the task can open in an
// editor. The operations themselves are members of TAPLShellText (shell_text.h),
// written in words_under_caret.cpp.
#pragma once

// True when `c` (display encoding) is no name character: a letter A–Z, ∆, a–z, ⍙,
// a digit, _ or ¯.
bool IsDelimiter(unsigned char c);
