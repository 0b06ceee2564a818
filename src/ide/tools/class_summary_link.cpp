// The explorer's class summary until the class editor's summary text is linked in its
// place (TO BE REPLACED by the class editor's OutputClassDetails): the class line only.
#include <string>

#include "ide/shell/shell_text.h"
#include "ide/tools/explorer_content.h"

void OutputClassDetails(TAPLShellText* window, kova::symbol_ref, const char* className) {
  if (!window) return;
  const std::string line = std::string("Class ") + (className ? className : "") + "\r";
  window->OutputText(line.c_str(), explorer_colour::body);
}
