// The desktop's transcript mode: input lines are typed into the session as
// the user would type them, one step each time the task awaits input.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class DEVID;
class LPane;
class LPeriodical;

// A click at the centre of a pane, posted to the event queue as the mouse
// would make it.
void post_centre_click(LPane* pane);

class ide_transcript {
 public:
  explicit ide_transcript(std::vector<std::string> lines) : mLines(std::move(lines)) {}
  // Splits a file's text into its lines (LF or CR LF ends).
  static std::vector<std::string> split_lines(const std::string& text);
  // One step: false when no line is left.
  bool step(DEVID& app);

 private:
  std::vector<std::string> mLines;
  size_t mNext = 0;
};

// A modal dialog runs an event loop of its own, inside the step that opened it: while
// one is up, this idler takes the application's steps from there, so that they reach
// the dialog. Running as long as it lives.
std::unique_ptr<LPeriodical> steps_inside_modal_dialogs(DEVID& app);
