// Stops, the fix text and its messages, and the localise point of the
// function editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display_text.h"
#include "host/charset.h"
#include "ide/editors/function_editor_stops.h"

namespace kova {
namespace {

using editor_testing::display;

// Checks how stops stay on their lines while a function is edited, and the text steps around
// storing it. stop_lines holds editor line numbers, follow_change moves them after an edit, and
// stop_mapping translates between them and the task's numbers, which skip blank lines. The
// remaining tests cover the text given to the task, the failure messages and the place where a new
// local is inserted. Stops are sorted before comparing, so their stored order does not matter.
std::vector<int32_t> sorted(const stop_lines& s) {
  std::vector<int32_t> v = s.lines();
  std::sort(v.begin(), v.end());
  return v;
}

TEST(EditorChange, StopsFollowTheLines) {
  // A change is given by its first line, the number of line ends it spans and whether it starts at
  // a line's beginning; -1 for line and span means the place is unknown.
  struct row {
    const char* what;
    std::vector<int> before;
    int change_line, change_span;
    bool at_line_start;
    int delta, old_count;
    std::vector<int32_t> after;
  } rows[] = {
      {"line 3 deleted", {2, 5}, 3, 1, true, -1, 7, {2, 4}},
      {"line 2 deleted", {2, 5}, 2, 1, true, -1, 7, {4}},
      {"two lines inserted above 4", {4}, 4, 0, true, 2, 6, {6}},
      {"two lines inserted at the end of 3", {3, 4}, 3, 0, false, 2, 6, {3, 6}},
      {"a character typed on a stop line", {3}, 3, 0, false, 0, 6, {3}},
      {"inside 3 to inside 5 replaced", {4, 5}, 3, 2, false, -2, 8, {3}},
      {"moved onto a stop", {3, 4, 5}, 3, 2, false, -2, 8, {3}},
      {"line 1 deleted", {1, 2}, 1, 1, true, -1, 4, {1}},
      {"unknown change, lines deleted: every stop moves", {2, 5}, -1, -1, true, -1, 7, {1, 4}},
      {"a stop moved onto the header goes", {1, 3}, -1, -1, true, -1, 4, {2}},
      {"unknown change, lines inserted", {2, 5}, -1, -1, true, 1, 7, {2, 5}},
  };
  for (const row& r : rows) {
    stop_lines stops;
    for (int l : r.before) stops.add(l);
    stops.follow_change(r.change_line, r.change_span, r.at_line_start, r.delta, r.old_count, r.old_count + r.delta);
    EXPECT_EQ(sorted(stops), r.after) << r.what;
  }
}

stop_mapping mapping_of(const std::vector<std::string>& lines) {
  auto text = std::make_shared<std::vector<std::string>>();
  for (const std::string& l : lines) text->push_back(display(l));
  return {[text] { return static_cast<int>(text->size()); }, [text](int n) { return text->at(n); }};
}

TEST(EditorStops, TogglesAndTaskLines) {
  stop_lines stops;
  EXPECT_EQ(stops.ToggleBreakpointDisplay(0, 4), 0);
  EXPECT_EQ(stops.ToggleBreakpointDisplay(5, 4), 0);
  EXPECT_TRUE(stops.lines().empty());
  EXPECT_EQ(stops.ToggleBreakpointDisplay(3, 4), 1);
  EXPECT_TRUE(stops.IsBreakpointSet(3));
  EXPECT_EQ(stops.ToggleBreakpointDisplay(3, 4), 0);
  EXPECT_FALSE(stops.IsBreakpointSet(3));
  stops.add(2);
  stops.add(2);
  EXPECT_EQ(stops.lines().size(), 1u);

  // A blank line 2: editor stops on 1 and 3 are the task's 1 and 2.
  const stop_mapping m = mapping_of({"F", "A←1", " \t", "B←2", "C←3"});
  struct row {
    int editor, task;
  } rows[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 0}};
  for (const row& r : rows) EXPECT_EQ(m.task_line(r.editor), r.task) << r.editor;
  struct back {
    int task, editor;
  } backs[] = {{0, -1}, {1, 1}, {2, 3}, {3, 4}, {4, -1}};
  // Going back, 0 is a valid header number elsewhere, so "no line" is -1 here.
  for (const back& b : backs) EXPECT_EQ(m.editor_line(b.task), b.editor) << b.task;
}

TEST(EditorFix, TextAndMessages) {
  EXPECT_EQ(fix_text("F\r\nA\rB\r"), "F\rA\rB");
  // Only one final CR is dropped, so an empty last line before it survives.
  EXPECT_EQ(fix_text("F\r\r"), "F\r");
  EXPECT_EQ(fix_text(""), "");
  struct row {
    int result, line;
    std::string message;
    bool shows;
  } rows[] = {
      {4, 3, "Cannot fix object - WS FULL", false},
      {12, 3, "Cannot fix object - Function is on )SI stack or invalid line 3", true},
      {112, 3, "Cannot fix object - APL is in del editor", false},
      {20, 2, "Cannot fix object - DOMAIN ERROR at line 2", true},
      {20, -1, "Cannot fix object - DOMAIN ERROR at line -1", false},
  };
  for (const row& r : rows) {
    // The flag starts out wrong on purpose, so each call has to set it; result 20 shows the line
    // only when its number is not negative.
    bool shows = !r.shows;
    EXPECT_EQ(fix_failure_message(r.result, r.line, &shows), r.message);
    EXPECT_EQ(shows, r.shows) << r.result;
  }
}

TEST(EditorFix, LocaliseGoesBeforeTheComment) {
  struct row {
    std::string header, localised;
  } rows[] = {
      {"R←F X;A", "R←F X;A;B"},
      {"F ⍝ note", "F ;B⍝ note"},
      {"F", "F;B"},
  };
  for (const row& r : rows) {
    std::string h = display(r.header);
    // The insertion point is directly before the comment sign, after the blank; without a comment
    // it is the end of the header.
    h.insert(localise_point(h), display(";B"));
    EXPECT_EQ(h, display(r.localised)) << r.header;
  }
}

}  // namespace
}  // namespace kova
