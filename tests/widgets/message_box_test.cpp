// Message boxes: the button sets with their default and cancel buttons, the keys and the
// close box that end the box, the text as shown, localised captions and the icon.
#include <cstring>
#include <string>

#include "form_test_support.h"
#include "host/localised_strings.h"
#include "platform/resources.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/message_box.h"

namespace {

// The icon pane: the image's stream form (pane data, then the icon id).
class TestIconPane : public LPane {
 public:
  // Reads the id after LPane has taken its own data and drops it, which leaves the stream past the
  // whole record.
  explicit TestIconPane(LStream* stream) : LPane(stream) { stream->ReadInt16(); }
};
// Starts at a number that no case expects, so a setter that was not called shows up as a mismatch.
int16_t gIconSet = -100;
LPane* gIconPane = nullptr;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    RegisterFrameworkClassesOnce();
    // Each test builds the layout afresh from what is registered now.
    auto& store = LResourceStore::Application();
    store.Remove(FourCC("PPob"), TMessageBox::kLayoutID);
    store.Remove(FourCC("WIND"), TMessageBox::kLayoutID);
  }
  // Clears process-wide state whichever test set it, so French captions or a registered CICN class
  // cannot reach the next test. The message box handler is not covered here; the test that sets
  // one clears it itself.
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    LResourceStore::Application().Remove(kLocalisedStringsType, kLocalisedStringsID);
    URegistrar::UnregisterClass(FourCC("CICN"));
    TMessageBox::SetIconSetter(nullptr);
  }

  // Runs a box; `during` sees it on the first idle pass and may end it.
  int Run(const char* text, int flags, std::function<void(TMessageBox*)> during) {
    // Must exist before the box opens: MessageBox returns only once the box has ended, so
    // everything done to the box happens in this callback.
    TestIdler idler([&](int pass) {
      if (pass == 1) {
        // A failed ASSERT returns from this lambda only; `during` is then skipped while MessageBox
        // carries on.
        ASSERT_NE(TMessageBox::sCurrent, nullptr);
        during(TMessageBox::sCurrent);
      }
      // Keeps a test whose callback ended nothing from hanging the run.
      if (pass > 200 && TMessageBox::sCurrent != nullptr) TMessageBox::sCurrent->Close();  // a runaway box
    });
    return TApplication::MessageBox(text, "KOVA Error", flags);
  }

  TestApplication* mApp = nullptr;
};

// A hidden button reads as "-", so one string comparison checks both visibility and caption.
std::string CaptionOf(TButton* b) { return b->IsVisible() ? b->GetDescriptor() : "-"; }

// Positions count from 1; a null button gives 0, which the tables use for "none".
int IndexOf(TMessageBox* box, TButton* b) {
  for (int i = 1; i <= 3; ++i)
    if (box->GetButton(i) == b) return i;
  return 0;
}

TEST_F(MessageBoxTest, AnErrorShowsOneOKAtTheRightAndReturnsOneOnOKOrReturn) {
  for (bool byKey : {true, false}) {
    // The flags are joined bits: 0x01 asks for the single OK and 0x40 for icon 0.
    int result = Run("Disk full", 0x41, [&](TMessageBox* box) {
      EXPECT_EQ(CaptionOf(box->GetButton(1)), "-");
      EXPECT_EQ(CaptionOf(box->GetButton(2)), "-");
      EXPECT_EQ(CaptionOf(box->GetButton(3)), "OK");
      SPoint32 b2, b3;
      box->GetButton(2)->GetFrameLocation(b2);
      box->GetButton(3)->GetFrameLocation(b3);
      // Button 2 is hidden but keeps its frame, so it still serves as the mark that OK must lie to
      // the right of.
      EXPECT_GT(b3.h, b2.h);
      EXPECT_EQ(box->GetIconID(), 0);
      EXPECT_EQ(box->GetDefaultButton(), box->GetButton(3));
      EXPECT_TRUE(box->GetButton(3)->IsDefaultButton());
      EXPECT_EQ(box->GetCancelButton(), nullptr);
      EXPECT_EQ(box->GetDescriptor(), "KOVA Error");
      if (byKey)
        UEventQueue::PostKey(keyDown, char_Return, 36);
      else
        box->GetButton(3)->SimulateHotSpotClick(1);
    });
    EXPECT_EQ(result, 1) << (byKey ? "Return" : "OK");
    // A pointer left over here would make the next Run hand a finished box to its callback.
    EXPECT_EQ(TMessageBox::sCurrent, nullptr);
  }
}

TEST_F(MessageBoxTest, ButtonSetsWithTheirDefaultAndCancelButtons) {
  struct Case {
    int flags;
    const char* b1;
    const char* b2;
    const char* b3;
    int defaultButton;
    int cancelButton;
    // -1 when no icon bit is set.
    int icon;
  };
  // 0x0400, 0x0800 and 0x1000 make the first, second or third visible button from the left the
  // default; a pick past the end gives none, as 0x1004 does with its two buttons. 0x2000 gives no
  // default but leaves Cancel as the cancel button. With none of these bits the leftmost button is
  // the default, except that OK and Cancel start on OK. In 0x00C0 the 0x40 icon wins over 0x80.
  const Case cases[] = {
      {0x000C, "Yes", "No", "Cancel", 1, 3, -1},  // Yes, No and Cancel wins over Yes and No
      {0x0028, "Yes", "No", "Cancel", 1, 3, -1},
      {0x0020, "Abort", "Retry", "Ignore", 1, 0, -1},
      {0x0084, "-", "Yes", "No", 2, 0, 2},
      {0x0110, "-", "Retry", "Cancel", 2, 3, 1},
      {0x0202, "-", "Cancel", "OK", 3, 2, 3},
      {0x0402, "-", "Cancel", "OK", 2, 0, -1},  // the default is Cancel: no cancel button
      {0x0808, "Yes", "No", "Cancel", 2, 3, -1},
      {0x1008, "Yes", "No", "Cancel", 3, 0, -1},
      {0x1004, "-", "Yes", "No", 0, 0, -1},
      {0x0801, "-", "-", "OK", 0, 0, -1},
      {0x0401, "-", "-", "OK", 3, 0, -1},
      {0x2008, "Yes", "No", "Cancel", 0, 3, -1},
      {0x00C0, "-", "-", "-", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Run("Question", c.flags, [&](TMessageBox* box) {
      SCOPED_TRACE(c.flags);
      EXPECT_EQ(CaptionOf(box->GetButton(1)), c.b1);
      EXPECT_EQ(CaptionOf(box->GetButton(2)), c.b2);
      EXPECT_EQ(CaptionOf(box->GetButton(3)), c.b3);
      EXPECT_EQ(IndexOf(box, box->GetDefaultButton()), c.defaultButton);
      EXPECT_EQ(IndexOf(box, box->GetCancelButton()), c.cancelButton);
      EXPECT_EQ(box->GetIconID(), c.icon);
      // Ends the box without pressing a button. -1 is no button's code, and the result of Run is
      // not looked at here.
      box->ModalResult = -1;
    });
  }
}

TEST_F(MessageBoxTest, EachButtonReturnsItsCode) {
  const int flags[] = {0x08, 0x20, 0x04, 0x10, 0x02};
  // One row for each entry of `flags`, one column for each position; 0 marks a hidden button,
  // which is skipped. The code belongs to the caption and not to the place: Cancel gives 2 from
  // position 3 under 0x08 and from position 2 under 0x02.
  const int codes[][3] = {{6, 7, 2}, {3, 4, 5}, {0, 6, 7}, {0, 4, 2}, {0, 2, 1}};
  for (int f = 0; f < 5; ++f)
    for (int b = 1; b <= 3; ++b) {
      if (codes[f][b - 1] == 0) continue;
      int result = Run("Pick", flags[f], [&](TMessageBox* box) { box->GetButton(b)->SimulateHotSpotClick(1); });
      EXPECT_EQ(result, codes[f][b - 1]) << flags[f] << " button " << b;
    }
}

TEST_F(MessageBoxTest, EscapePressesCancelOnlyWhenThereIsACancelButton) {
  // OK and Cancel: Escape presses Cancel.
  EXPECT_EQ(Run("Sure?", 0x02, [](TMessageBox*) { UEventQueue::PostKey(keyDown, char_Escape, vkey_Escape); }), 2);
  // Cancel as the default: Escape goes on to the focused control and the box stays up;
  // Return then presses Cancel.
  bool stillUp = false;
  int pass = 0;
  // Run calls its callback on one pass only, and this test has to act on two, so it brings its own
  // idler. `pass` counts just the passes on which a box is up.
  TestIdler idler([&](int) {
    TMessageBox* box = TMessageBox::sCurrent;
    if (box == nullptr) return;
    if (++pass == 1) UEventQueue::PostKey(keyDown, char_Escape, vkey_Escape);
    // The passes in between let the posted Escape be handled first. Had it ended the box, this
    // point would not be reached and stillUp would remain false.
    if (pass == 5) {
      stillUp = box->IsVisible() && TMessageBox::sCurrent == box;
      UEventQueue::PostKey(keyDown, char_Return, 36);
    }
  });
  EXPECT_EQ(TApplication::MessageBox("Sure?", "KOVA Warning", 0x0402), 2);
  // The result alone proves little, since Escape pressing Cancel would also have given 2.
  EXPECT_TRUE(stillUp);
}

TEST_F(MessageBoxTest, TheCloseBoxPressesCancelOrEndsTheBoxWithNoResult) {
  EventRecord e;
  EXPECT_EQ(Run("No buttons", 0x40, [&](TMessageBox* box) { box->ClickInGoAway(e); }), 0);
  EXPECT_EQ(Run("Sure?", 0x02, [&](TMessageBox* box) { box->ClickInGoAway(e); }), 2);
  // Closing does not count as No: without a Cancel button the result is 0, not 7.
  EXPECT_EQ(Run("Yes or no", 0x04, [&](TMessageBox* box) { box->ClickInGoAway(e); }), 0);
}

TEST_F(MessageBoxTest, LineEndsInTheText) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // A single line end in any of its three forms becomes one space, even at the end of the text.
  // Two in a row become a paragraph break of two returns, except for two line feeds, which become
  // two spaces.
  const Case cases[] = {
      {"one\rtwo", "one two"},        {"one\ntwo", "one two"},       {"one\r\ntwo", "one two"},
      {"one\r\rtwo", "one\r\rtwo"},   {"one\r\n\r\ntwo", "one\r\rtwo"}, {"one\n\rtwo", "one\r\rtwo"},
      {"one\n\ntwo", "one  two"},     {"end\r", "end "},             {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TMessageBox::ConvertText(c.text), c.shown) << c.text;
  // Copying stops once 254 characters are held; a paragraph break may take it to 255.
  EXPECT_EQ(TMessageBox::ConvertText(std::string(300, 'x').c_str()).size(), 254u);
  // With 253 characters held there is still room, so the break goes in whole and makes 255; "more"
  // is then dropped.
  std::string nearEnd = std::string(253, 'x') + "\r\rmore";
  EXPECT_EQ(TMessageBox::ConvertText(nearEnd.c_str()), std::string(253, 'x') + "\r\r");
}

TEST_F(MessageBoxTest, TheBoxFitsItsTextAndShowsItConverted) {
  Run("First line\r\rSecond paragraph", 0x01, [](TMessageBox* box) {
    auto* label = dynamic_cast<TLabel*>(TControl::FromPane(box->FindPaneByID(TMessageBox::kTextPane)));
    // A failure here leaves the lambda with the box still up, and the guard in Run closes it.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->Caption.c_str()), "First line\r\rSecond paragraph");
    EXPECT_TRUE(label->WordWrap);
    SDimension16 size;
    box->GetFrameSize(size);
    // Everything but the text takes a fixed 76, so a label 48 high gives a box of 124.
    EXPECT_EQ(size.height, label->Height + 76);
    EXPECT_GT(label->Height, 16);  // three lines
    // The buttons keep to the bottom edge.
    SPoint32 at;
    box->GetButton(3)->GetFrameLocation(at);
    // For that box of 124 the button's top would be at 92.
    EXPECT_EQ(at.v + 32, size.height);
    box->ModalResult = -1;
  });
}

TEST_F(MessageBoxTest, CaptionsAreLocalised) {
  // The table has no entry for Cancel, so the third button shows the key itself.
  LResourceStore::Application().Add(kLocalisedStringsType, kLocalisedStringsID,
                                    MakeLocalisedStrings({{"Yes", "Oui"}, {"No", "Non"}}));
  Run("?", 0x08, [](TMessageBox* box) {
    EXPECT_EQ(box->GetButton(1)->GetDescriptor(), "Oui");
    EXPECT_EQ(box->GetButton(2)->GetDescriptor(), "Non");
    EXPECT_EQ(box->GetButton(3)->GetDescriptor(), "Cancel");
    box->ModalResult = -1;
  });
}

TEST_F(MessageBoxTest, LocalisedStringsTakeTheKeyWithoutATranslation) {
  LResourceStore::Application().Add(kLocalisedStringsType, kLocalisedStringsID,
                                    MakeLocalisedStrings({{"Cancel", "Abbrechen"}, {"Long", std::string(120, 'y')}}));
  struct Case {
    const char* key;
    // The size counts the closing null: "Abbrechen" has nine letters, so 10 takes it and 9 yields
    // an empty string. Only a key standing in for a missing translation is cut short.
    int size;
    std::string out;
  };
  const Case cases[] = {
      {"Cancel", 99, "Abbrechen"},
      {"Retry", 99, "Retry"},                // no entry: the key
      {"Retry", 4, "Ret"},                   // cut to size - 1
      {"Long", 99, ""},                      // a translation that does not fit
      {"Cancel", 10, "Abbrechen"},           // one that just fits
      {"Cancel", 9, ""},
  };
  for (const Case& c : cases) {
    char out[100];
    // Leaves no stray null in the buffer, so an empty result has to come from the function's own
    // terminator.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(std::string(GetLocalisedString(out, c.key, c.size)), c.out) << c.key << " " << c.size;
  }
  // A damaged table counts as missing.
  LResourceStore::Application().Add(kLocalisedStringsType, kLocalisedStringsID, {0, 5, 3, 'a'});
  char out[20];
  EXPECT_EQ(std::string(GetLocalisedString(out, "Cancel", 20)), "Cancel");
}

TEST_F(MessageBoxTest, TheIconNumberGoesToTheIconPane) {
  // Has to precede the first Run, because the layout is built from the classes registered by then.
  URegistrar::RegisterClass<TestIconPane>(FourCC("CICN"));
  TMessageBox::SetIconSetter([](LPane* pane, int16_t id) {
    gIconPane = pane;
    gIconSet = id;
  });
  // 0x3C1 sets all four icon bits, and 0x40 wins.
  const std::pair<int, int> cases[] = {{0x41, 0}, {0x81, 2}, {0x101, 1}, {0x201, 3}, {0x01, -1}, {0x3C1, 0}};
  for (auto [flags, icon] : cases) {
    // Reset for each case, which proves that the setter is called with -1 even when the box has no
    // icon.
    gIconSet = -100;
    Run("Note", flags, [&](TMessageBox* box) {
      EXPECT_EQ(gIconPane, box->FindPaneByID(TMessageBox::kIconPane));
      box->ModalResult = -1;
    });
    EXPECT_EQ(gIconSet, icon) << flags;
  }
}

TEST_F(MessageBoxTest, AHandlerAnswersInsteadOfTheBox) {
  std::string seen;
  TApplication::SetMessageBoxHandler([&](const char* text, const char* caption, int flags) {
    seen = std::string(caption) + ":" + text + ":" + std::to_string(flags);
    return 7;
  });
  EXPECT_EQ(TApplication::MessageBox("Quit?", "KOVA Warning", 0x84), 7);
  // Cleared before the last check, as a handler left in place would answer for the boxes of later
  // tests.
  TApplication::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(seen, "KOVA Warning:Quit?:132");
}

// The answer when nobody can press a button is the button Return presses, else the first.
TEST_F(MessageBoxTest, TheUnansweredResultIsTheDefaultButtonsElseTheFirsts) {
  struct Case {
    int flags, result;
  };
  // 0x0804 picks the second of Yes and No, hence 7. 0x2008 has no default and falls back to Yes,
  // 6. No flags means no buttons, hence 0.
  for (Case c : {Case{0x0004 | 0x0800, 7}, Case{0x0004, 6}, Case{0x0008 | 0x1000, 2}, Case{0x0008 | 0x2000, 6},
                 Case{0x0010, 4}, Case{0x0002, 1}, Case{0x0001 | 0x0080, 1}, Case{0x0020 | 0x0400, 3}, Case{0, 0}})
    EXPECT_EQ(TMessageBox::DefaultResult(c.flags), c.result) << std::hex << c.flags;
  // Return on a shown box agrees where the box has a default.
  for (int flags : {0x0004 | 0x0800, 0x0008 | 0x1000, 0x0002}) {
    const int pressed = Run("Sure?", flags, [](TMessageBox*) { UEventQueue::PostKey(keyDown, char_Return, 36); });
    EXPECT_EQ(pressed, TMessageBox::DefaultResult(flags)) << std::hex << flags;
  }
}

}  // namespace
