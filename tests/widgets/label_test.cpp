// Labels: sizing to the caption (line ends, word wrap), the captions drawn in the APL
// screen fonts; group boxes: the aligned area under the caption and exclusive radio
// buttons; both made from window resources.
#include "platform/fonts.h"
#include "platform/resource_records.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/labels.h"

#include "pane_test_support.h"

namespace {

// Line height and text widths in a label's font.
struct LabelFont {
  // Ascent, descent and leading together, the height that one caption line takes.
  int lineHeight = 0;
  int cell = 0;  // the width of 'X'
  TextTraitsRecord traits;
  // The traits are copied when the object is made, so it must be created after the label's font is
  // set; a later font change is not followed.
  explicit LabelFont(TLabel* label) : traits(label->GetLabelTextTraits()) {
    Measure([&] {
      FontInfo info;
      GetFontInfo(&info);
      lineHeight = info.ascent + info.descent + info.leading;
      cell = CharWidth('X');
    });
  }
  int Width(std::string const& text) {
    int w = 0;
    Measure([&] { w = TextWidth(text.data(), 0, int16_t(text.size())); });
    return w;
  }
  // Runs f with the label's traits set in a temporary port. Nothing is drawn, so one pixel is
  // enough, and the saver gives the previous port back.
  template <class F>
  void Measure(F f) {
    StGWorldSaver saver;
    LPort port(1, 1, 32);
    SetPort(&port);
    UTextTraits::SetPortTextTraits(traits);
    f();
  }
};

class TLabelTest : public FormPaneTest {
 protected:
  // Checks that the label really reports the font asked for, since the tests below measure and
  // look for ink by that font's widths.
  TLabel* ScreenFontLabel(int left, int top) {
    auto* label = Make<TLabel>(left, top);
    label->Font->Name = "KOVA Mac";
    EXPECT_EQ(label->GetLabelTextTraits().fontName, "KOVA Mac");
    return label;
  }
};

using TGroupBoxTest = FormPaneTest;

TEST_F(TLabelTest, CaptionSizes) {
  auto width = [](uint8_t) { return 7; };
  struct Case {
    std::string caption;
    bool wrap;
    int startWidth, width, height;
  } cases[] = {
      {"", false, 50, 0, 12},
      {"", true, 50, 50, 12},
      {"a\r\nb", false, 50, 17, 36},  // CR and LF each end a line
      {"ab\rcde\n", false, 0, 31, 36},
      {std::string("a\0bcdef", 7), false, 0, 17, 12},  // a zero byte ends the caption
      {"verylongword", true, 20, 94, 12},                // widened to the word + 10
      {"aa bb cc", true, 30, 30, 36},                    // each line fits the width
      {"aa bb cc", true, 100, 100, 12},                  // never narrowed
      {"ab  \tcd\r\rx", true, 100, 100, 36},
  };
  for (auto const& c : cases) {
    SDimension16 size = LabelCaptionSize(c.caption, 12, c.startWidth, c.wrap, width);
    EXPECT_EQ(size.width, c.width) << c.caption;
    EXPECT_EQ(size.height, c.height) << c.caption;
  }
}

TEST_F(TLabelTest, ANewLabelFitsItsCaptionUnlessAutoSizeIsOff) {
  auto* label = Make<TLabel>(10, 10);
  LabelFont font(label);
  ASSERT_GT(font.lineHeight, 0);
  EXPECT_EQ(label->Caption, AnsiString("Label"));
  EXPECT_EQ(label->Width, font.Width("Label") + 10);
  EXPECT_EQ(label->Height, font.lineHeight);
  label->Caption = "";
  // An empty caption gets no margin of 10 either, but it keeps the height of one line.
  EXPECT_EQ(label->Width, 0);
  EXPECT_EQ(label->Height, font.lineHeight);
  label->AutoSize = false;
  label->Caption = "A much longer caption";
  // With AutoSize off the width stays at the 0 left by the empty caption, although the new text is
  // stored.
  EXPECT_EQ(label->Width, 0);
  EXPECT_EQ(label->GetDescriptor(), "A much longer caption");
}

TEST_F(TLabelTest, CrLfCountsThreeLinesForSizingAndDrawsTwo) {
  auto* label = ScreenFontLabel(10, 10);
  LabelFont font(label);
  label->Caption = "ab\r\ncd";
  // Sizing counts CR and LF as separate line ends, giving "ab", an empty line and "cd", while the
  // stored text keeps only the CR. The label is thus one line higher than what it draws.
  EXPECT_EQ(label->Height, 3 * font.lineHeight);
  EXPECT_EQ(label->GetDescriptor(), "ab\rcd");
  QImage image = Pixels();
  auto band = [&](int line) { return InkIn(image, QRect(10, 10 + line * font.lineHeight, label->Width, font.lineHeight)); };
  EXPECT_GT(band(0), 0);
  EXPECT_GT(band(1), 0);
  EXPECT_EQ(band(2), 0);
}

TEST_F(TLabelTest, AWrappingLabelIsWidenedToItsLongestWord) {
  auto* label = Make<TLabel>(10, 10);
  label->WordWrap = true;
  label->Font->Name = "KOVA Mac";
  LabelFont font(label);
  // The label becomes 10 wider than the longest word. A neighbouring "a" needs two more cells, for
  // itself and the space, so with cells over 5 wide it cannot fit and three lines are certain.
  ASSERT_GT(font.cell, 5);
  label->Caption = "a verylongword b";
  EXPECT_EQ(label->Width, font.Width("verylongword") + 10);
  EXPECT_EQ(label->Height, 3 * font.lineHeight);  // no word is split
}

TEST_F(TLabelTest, AScreenFontCaptionDrawsItsFirst4999Characters) {
  // Lines of 100 characters and a CR; character 4999 is the 50th of line 50.
  mForm->ResizeWindowTo(760, 940);
  auto* label = ScreenFontLabel(0, 0);
  label->Font->Size = 9;
  LabelFont font(label);
  std::string line(100, 'X');
  line += '\r';
  std::string caption;
  while (caption.size() < 6000) caption += line;
  // Each line takes 101 characters with its CR, so 6000 characters make 59 full lines and part of
  // a 60th, which is why the label is 60 lines high.
  caption.resize(6000);
  // Turned off first, so that setting the long caption does not replace the size chosen here.
  label->AutoSize = false;
  label->Width = 100 * font.cell + 10;
  label->Height = 60 * font.lineHeight;
  label->Caption = AnsiString(caption.data(), int(caption.size()));
  QImage image = Pixels();
  // Counts the ink in the columns from up to but not including to of one row. This relies on each
  // X taking the same width.
  auto cells = [&](int row, int from, int to) {
    return InkIn(image, QRect(from * font.cell, row * font.lineHeight, (to - from) * font.cell, font.lineHeight));
  };
  EXPECT_GT(cells(0, 99, 100), 0);
  // 49 full lines use 49 * 101 = 4949 characters, which leaves 50 for row 49. Column 49 is
  // therefore the last one drawn, and the rest of the row and the next row must be blank.
  EXPECT_GT(cells(49, 49, 50), 0);
  EXPECT_EQ(cells(49, 50, 100), 0);
  EXPECT_EQ(cells(50, 0, 100), 0);
}

TEST_F(TLabelTest, MadeFromAWindowResource) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(7, 20, 30, 90, 40));
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WritePString("From a resource");
  s.WriteInt16(0);
  s.WritePString("NameLabel");
  // The two flags are the last bytes of the label's data, AutoSize before WordWrap; they are given
  // opposite values so that a swapped order would show.
  s.WriteUInt8(0);  // AutoSize
  s.WriteUInt8(1);  // WordWrap
  auto* label = dynamic_cast<TLabel*>(FromStream(FourCC("TLAB"), s));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Name, AnsiString("NameLabel"));
  EXPECT_EQ(label->Caption, AnsiString("From a resource"));
  EXPECT_FALSE(label->AutoSize);
  EXPECT_TRUE(label->WordWrap);
  // With AutoSize off, the size from the resource stands and is not fitted to the caption.
  EXPECT_EQ(label->Width, 90);
  EXPECT_EQ(label->Height, 40);
  EXPECT_EQ(label->GetMacObjectHandle(), static_cast<LControlPane*>(label));
}

TEST_F(TGroupBoxTest, AlignedChildrenSitUnderTheCaption) {
  auto* box = Make<TGroupBox>(10, 10);
  box->Width = 200;
  box->Height = 150;
  auto* top = new TestControl(box, 5, 5, 50, 20, mForm);
  auto* client = new TestControl(box, 5, 60, 50, 20, mForm);
  top->Align = alTop;
  client->Align = alClient;
  // Without a caption the aligned child starts at the very corner and takes the full 200.
  EXPECT_EQ(top->Top, 0);
  EXPECT_EQ(top->Left, 0);
  EXPECT_EQ(top->Width, 200);
  box->Caption = "Options";
  box->AlignControls();
  // The caption moves the top child down to 21, and one pixel is kept at each side, so its width
  // is 200 - 2 = 198. The client child follows at 21 + 20 = 41 and ends one pixel above the
  // bottom, with a height of 108.
  EXPECT_EQ(top->Top, 21);
  EXPECT_EQ(top->Left, 1);
  EXPECT_EQ(top->Width, 198);
  EXPECT_EQ(client->Top, 41);
  EXPECT_EQ(client->Height, 150 - 41 - 1);
  // The caption and the frame are drawn.
  QImage image = Pixels();
  EXPECT_GT(InkIn(image, QRect(10, 10, 200, 12)), 0);
  EXPECT_GT(InkIn(image, QRect(10, 100, 3, 50)), 0);
}

TEST_F(TGroupBoxTest, RadioButtonsInsideAreExclusiveUntilTakenOut) {
  auto* box = Make<TGroupBox>(10, 10);
  box->Width = 200;
  box->Height = 150;
  auto* a = Make<TRadioButton>(5, 20, box);
  auto* b = Make<TRadioButton>(5, 45, box);
  auto* c = Make<TRadioButton>(5, 70, box);
  a->Checked = true;
  // Button b starts at 45 in the box, which is 55 in the form, so a press at (20, 60) lands on it.
  // The small move during the press stays inside.
  ClickAt(10 + 10, 10 + 50, {P(21, 61)});  // on b
  EXPECT_TRUE(b->Checked);
  EXPECT_FALSE(a->Checked);
  // Moving c to the form takes it out of the group: checking it leaves b alone, and checking a
  // later leaves c alone.
  c->Parent = static_cast<LView*>(mForm);
  c->Checked = true;
  EXPECT_TRUE(b->Checked);  // c no longer turns the others off
  a->Checked = true;
  EXPECT_FALSE(b->Checked);
  EXPECT_TRUE(c->Checked);
  // A button deleted while it is the current one is forgotten.
  delete a;
  // The deleted button was the checked one. Checking b would normally turn the previous button
  // off, so the box must no longer refer to a.
  b->Checked = true;
  EXPECT_TRUE(b->Checked);
  EXPECT_EQ(box->GetCurrentRadio(), b);
}

TEST_F(TGroupBoxTest, RadioButtonsMadeInsideFromAWindowResourceAreExclusive) {
  // Writes one radio button object; the two buttons differ only in pane ID and top.
  auto radio = [](LLayoutWriter& w, PaneIDT id, int top) {
    w.BeginObject(FourCC("TRAD"));
    WritePaneInfo(w.Data(), PaneInfo(id, 5, top, 100, 18));
    for (int32_t v : {0, 0, 0, 1}) w.Data().WriteInt32(v);
    w.Data().WritePString("Choice");
    w.Data().WriteInt16(0);
    w.Data().WritePString("Radio");
    w.EndObject();
  };
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(FourCC("TGRP"));
  WritePaneInfo(s, PaneInfo(9, 10, 10, 200, 100));
  WriteViewInfo(s, SViewInfo{SDimension32{200, 100}, {}, {1, 1}, false});
  s.WriteUInt8(1);
  s.WriteInt16(0);
  s.WritePString("Group");
  s.WritePString("Box");
  w.EndObject();
  // The buttons are written as sub-panes after the group box object has ended, and this nesting is
  // what puts them inside the box.
  w.BeginSubPanes();
  radio(w, 1, 25);
  radio(w, 2, 50);
  w.EndSubPanes();
  w.End();
  LView* saved = LPane::sDefaultView;
  // sDefaultView is shared by all panes, so it points to the form only while the objects are built
  // and is put back straight afterwards.
  LPane::sDefaultView = mForm;
  // Writing left the marker at the end of the stream, so it has to go back to the start before
  // reading.
  s.SetMarker(0);
  LPane* root = UReanimator::ObjectsFromStream(&s);
  LPane::sDefaultView = saved;
  root->FinishCreate();
  auto* box = dynamic_cast<TGroupBox*>(root);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetDescriptor(), "Group");
  auto* one = dynamic_cast<TRadioButton*>(box->FindPaneByID(1));
  auto* two = dynamic_cast<TRadioButton*>(box->FindPaneByID(2));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  one->Checked = true;
  two->Checked = true;
  // Checking the second button turned the first off, so buttons that come from a stream join the
  // group just like those made in code.
  EXPECT_FALSE(one->Checked);
}

}  // namespace
