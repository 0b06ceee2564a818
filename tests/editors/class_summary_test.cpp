// The class summary over a real workspace: its header, its groups by defining class, the
// columns padded across all groups, the colours, and the modification line.
#include <gtest/gtest.h>

#include <string>

#include "editor_task_support.h"
#include "session/front_end_access.h"
#include "host/settings.h"
#include "ide/editors/class_summary.h"

namespace kova {
namespace {

using editor_testing::display;
using editor_testing::readable;

// The task as the summary sees it, with two answers changed on request: a fix time without
// a date, and one method described as external.
struct changed_task : apl_task_local {
  using apl_task_local::apl_task_local;
  bool undated = false;
  std::string external;
  int GetObject(const char* name, int mode, char** data, int* length, void* time) override {
    const int r = apl_task_local::GetObject(name, mode, data, length, time);
    // The real answer is fetched first and then blanked, so the text and return code stay genuine.
    // A caller may pass a null time, hence the guard.
    if (undated && time) *static_cast<calendar_time*>(time) = calendar_time{};
    return r;
  }
  int GetNameInformation(const char* name, void* details) override {
    const int r = apl_task_local::GetNameInformation(name, details);
    // The name can arrive padded with blanks, so trailing ones are cut before comparing:
    // "Shape.Draw  " still matches "Shape.Draw".
    std::string n(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    // The bit is added to the flags the real task has already filled in, so the member's other
    // attributes survive and its access column still reads Public.
    if (n == external) static_cast<name_information*>(details)->flags |= 0x20;
    return r;
  }
};

class ClassSummaryTest : public ::testing::Test {
 protected:
  ClassSummaryTest() : task(&sink, space.w()) {
    space.ctx.lines = std::make_unique<session_lines>();
    task.FlushBuffer();
  }
  void run(const std::string& line) {
    test::run_session_line(line, space.w());
    task.FlushBuffer();
  }
  // Base must be defined first because Shape names it as its base. Draw and Area open with a
  // comment line, which becomes their description; Move has none, which covers the empty
  // description column.
  void DefineShape() {
    run("⎕FX 'Base {' 'Sides←3' '∇R←Area' '⍝ the area' 'R←1' '∇' '}'");
    run("⎕FX 'Shape : Base {' 'Colour←0' '∇Shape' 'Colour←1' '∇' '∇R←Draw' '⍝ draws' 'R←2' '∇' '∇R←Move' 'R←3' "
        "'∇' '}'");
  }
  // The symbol lookup takes the name in internal bytes with a length, while the summary takes it
  // in display form, so the name is converted twice.
  ide::class_summary Summary(const std::string& name) {
    std::vector<uint8_t> n = utf8_to_internal(name).text;
    return ide::BuildClassSummary(task, task.FindSymbol(n.data(), n.size()), display(name));
  }
  // The modification line of the class as the task dates it.
  std::string Modified(const std::string& name) {
    // Only the time is used. The expected line goes through the same date and time formatters as
    // the summary, so comparisons check where the line stands, not how a date is formatted. The
    // closing line break is left to the caller.
    char* text = nullptr;
    int length = 0;
    calendar_time t{};
    task.GetObject(display(name).c_str(), 0, &text, &length, &t);
    return "\r\n\r\nClass last modified " + ide::SummaryDate(t) + " " + ide::SummaryTime(t);
  }
  // Returns the colour of the first piece containing the text, so the text searched for must not
  // occur in an earlier piece. A miss fails the test and returns all ones.
  uint32_t ColourOf(const ide::class_summary& s, const std::string& utf8) {
    const std::string piece = display(utf8);
    for (const ide::summary_piece& p : s.pieces)
      if (p.text.find(piece) != std::string::npos) return p.colour;
    ADD_FAILURE() << "no piece holds " << utf8;
    return ~0u;
  }

  // Members are built in declaration order, and the task's constructor takes both the sink and the
  // workspace, so these two must stay above it.
  task_testing::silent_sink sink;
  task_testing::workspace space;
  changed_task task;
};

TEST_F(ClassSummaryTest, MembersAreGroupedByDefiningClassInColumnsPaddedAcrossAllGroups) {
  DefineShape();
  const ide::class_summary s = Summary("Shape");
  ASSERT_TRUE(s.shown);
  EXPECT_FALSE(s.members.empty()) << "the member list is the summary's own copy";
  // The widest name, Colour, has 6 characters, so Draw gets two padding blanks plus the separator.
  // The widest kind, "R/W Instance", has 12, so Function gets four plus the separator, even though
  // the two stand in different groups.
  EXPECT_EQ(readable(s.Text()),
            "Class Shape : Base "
            "\r\n\r\nConstructor in Shape:"
            "\r\n  Shape  Constructor  Public  "
            "\r\n\r\nMethods in Shape:"
            "\r\n  Draw   Function     Public  ⍝ draws"
            "\r\n  Move   Function     Public  "
            "\r\n\r\nMethods inherited from Base:"
            "\r\n  Area   Function     Public  ⍝ the area"
            "\r\n\r\nProperties in Shape:"
            "\r\n  Colour R/W Instance Public  "
            "\r\n\r\nProperties inherited from Base:"
            "\r\n  Sides  R/W Instance Public  " +
                readable(Modified("Shape")) + "\r\n");
  const kova_settings& c = settings();
  EXPECT_EQ(ColourOf(s, "Class "), 0u);
  EXPECT_EQ(ColourOf(s, "Shape : Base"), uint32_t(c.syntax_class_color));
  EXPECT_EQ(ColourOf(s, "Draw "), uint32_t(c.syntax_method_color));
  EXPECT_EQ(ColourOf(s, "Colour"), uint32_t(c.syntax_property_color));
  EXPECT_EQ(ColourOf(s, " Function     Public  "), uint32_t(c.session_system_message_color));
  EXPECT_EQ(ColourOf(s, "⍝ draws"), uint32_t(c.syntax_comment_color));
  EXPECT_EQ(ColourOf(s, "Class last modified"), 0x808080u);
}

TEST_F(ClassSummaryTest, AttributesChooseTheAccessAndStorageColumns) {
  DefineShape();
  // Bit 1 makes the member private, 2 moves it to class storage and 4 makes it read-only; 7
  // combines all three.
  struct attributes_case {
    int bits;
    const char* line;
  };
  for (const attributes_case& a : {attributes_case{1, "Colour R/W Instance Private "},
                                   attributes_case{2, "Colour R/W Class    Public  "},
                                   attributes_case{4, "Colour R/O Instance Public  "},
                                   attributes_case{7, "Colour R/O Class    Private "}}) {
    SCOPED_TRACE(a.bits);
    // Each pass replaces the attributes set by the one before: after 1 gives Private, 2 alone
    // reads Public again.
    ASSERT_EQ(task.SetMemberDetails(display("Shape.Colour").c_str(), uint8_t(a.bits)), 0);
    const std::string text = readable(Summary("Shape").Text());
    // The line breaks on both sides pin the whole row, so extra text after the access column would
    // fail.
    EXPECT_NE(text.find("\r\n  " + std::string(a.line) + "\r\n"), std::string::npos) << text;
  }
}

TEST_F(ClassSummaryTest, AnEmptyClassGivesItsHeaderAndDateOnly) {
  ASSERT_EQ(task.CreateEmptyClass(display("Empty").c_str(), ""), 0);
  const ide::class_summary s = Summary("Empty");
  ASSERT_TRUE(s.shown);
  const std::string text = s.Text();
  EXPECT_EQ(text.rfind("Class Empty", 0), 0u) << readable(text);
  // A constructor heading would also start with C after a blank line, so the first such match must
  // be the modification line itself.
  EXPECT_EQ(text.find("\r\n\r\nC"), text.find(Modified("Empty")));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find(" in "), std::string::npos);
}

TEST_F(ClassSummaryTest, AnExternalMethodDropsItsDescriptionAndNoDateDropsTheModificationLine) {
  DefineShape();
  // The override compares full member names, so the class prefix is needed.
  task.external = display("Shape.Draw");
  task.undated = true;
  const std::string text = readable(Summary("Shape").Text());
  EXPECT_NE(text.find("\r\n  Draw   External     Public  \r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Class last modified"), std::string::npos);
  // The text still ends in a line break when the modification line is left out.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ClassSummaryTest, NoSymbolOrNoClassTextShowsNothing) {
  run("V←1");
  // The name alone is not enough: a zero symbol yields a summary that is not shown.
  EXPECT_FALSE(ide::BuildClassSummary(task, 0, "Shape").shown);
  EXPECT_FALSE(Summary("Missing").shown);
}

}  // namespace
}  // namespace kova
