// Opening an address in the user's web browser (or whatever the desktop gives that
// address to).
#pragma once

#include <string>

namespace kova {

// Hands a percent-encoded address ("file:///home/a%20b/page.htm") to the desktop;
// whether anything opened it is the desktop's answer, which callers need not examine.
bool open_url(const std::string& encoded_url);

}  // namespace kova
