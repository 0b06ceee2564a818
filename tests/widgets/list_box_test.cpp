// The list box: items mirrored in rows, the keyboard with type-ahead, the properties that
// read and change the selection, clicks, drawing (text, hilite, border, owner draw,
// partial rows), scrolling, and the window-resource form 'TLIS'. Keys and clicks go
// through the layer's queue; pixels are read from the port; ticks are set by hand.
#include <set>
#include <string>
#include <vector>

#include "platform/scroll_bar.h"
#include "widgets/controls/list_box.h"

#include "form_test_support.h"

namespace {

// Records the keys that reach the commander above the list.
class KeyRecorder : public LCommander {
 public:
  KeyRecorder() : LCommander(nullptr) {}
  bool HandleKeyPress(const EventRecord& e) override {
    keys.push_back(e.CharCode());
    return true;
  }
  std::vector<uint8_t> keys;
};

class TListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->ResizeFrameTo(300, 240, false);
    mForm->Show();
    mApp->ProcessMessages();
    gTestTicks += 600;
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  // A list of 100 by 100 at (20, 20) of the form, with these items, the keyboard's target.
  TListBox* MakeList(std::vector<std::string> items, bool multi = false) {
    auto* list = new TListBox(mForm);
    list->Parent = static_cast<LView*>(mForm);
    list->Left = 20;
    list->Top = 20;
    list->MultiSelect = multi;
    for (auto& s : items) list->Items->Add(AnsiString(s.c_str()));
    list->OnChange = [this](TObject*) { ++changes; };
    list->OnClick = [this](TObject*) { ++clicks; };
    LCommander::SwitchTarget(list);
    mForm->UpdatePort();
    return list;
  }
  // A key through the queue, `after` ticks after the last.
  void Key(uint8_t c, uint16_t modifiers = 0, uint32_t after = 1) {
    gTestTicks += after;
    UEventQueue::PostKey(keyDown, c, 0, modifiers);
    mApp->ProcessMessages();
  }
  // A click through the queue at a point of the list's frame.
  void ClickAt(TListBox* list, int h, int v, uint16_t modifiers = 0) {
    SPoint32 frame;
    list->GetFrameLocation(frame);
    Point where = GlobalOf(mForm, frame.h + h, frame.v + v);
    gTestTicks += 100;
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(where, modifiers);
    mApp->ProcessMessages();
  }
  std::set<int> SelectedItems(TListBox* list) {
    std::set<int> out;
    for (int i = 0; i < list->Items->Count; ++i)
      if (list->Selected[i]) out.insert(i);
    return out;
  }
  QRgb Pixel(int h, int v) { return mForm->GetPort()->Image().pixel(h, v); }
  // Whether a row of the list (its pixels from x = 22 to 100 of the form) holds any
  // pixel of a colour.
  bool RowHas(int item, QRgb colour, int height = 18) {
    for (int y = 20 + item * height; y < 20 + (item + 1) * height; ++y)
      for (int x = 22; x < 100; ++x)
        if (Pixel(x, y) == colour) return true;
    return false;
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  int changes = 0;
  int clicks = 0;
};

const std::vector<std::string> kSix{"one", "two", "three", "four", "five", "six"};

TEST_F(TListBoxTest, AnEmptyListSelectsNothingAndPassesEveryKeyOn) {
  TListBox* list = MakeList({});
  KeyRecorder above;
  list->SetSuperCommander(&above);
  LCommander::SwitchTarget(list);
  EXPECT_EQ(list->ItemIndex, -1);
  EXPECT_EQ(list->SelCount, 0);
  EXPECT_EQ(list->TopIndex, 0);
  EXPECT_FALSE(list->Selected[0]);
  EXPECT_EQ(list->ItemHeight, 18);
  const std::vector<uint8_t> keys{char_Home, char_End, char_UpArrow, char_DownArrow, char_PageDown, 'a'};
  for (uint8_t c : keys) Key(c);
  EXPECT_EQ(above.keys, keys);
  EXPECT_EQ(changes, 0);
  list->SetSuperCommander(mForm);
}

TEST_F(TListBoxTest, KeysMoveTheSelectionAndRaiseTheClickEvent) {
  struct Step {
    uint8_t key;
    uint16_t modifiers;
    std::set<int> selected;
  };
  // 20 items; 6 rows show (18 pixels each in 100).
  std::vector<std::string> items;
  for (int i = 0; i < 20; ++i) items.push_back("item " + std::to_string(i));
  const Step steps[] = {
      {char_PageDown, 0, {}},             // nothing selected: nothing happens
      {char_PageUp, 0, {}},
      {char_UpArrow, 0, {0}},             // with nothing selected: the first
      {char_UpArrow, 0, {0}},             // the first stays
      {char_DownArrow, 0, {1}},
      {char_DownArrow, shiftKey, {1, 2}},  // extends from the last selected
      {char_DownArrow, rightShiftKey, {1, 2, 3}},
      {char_UpArrow, shiftKey, {0, 1, 2, 3}},  // from the first selected
      {char_PageDown, 0, {9}},            // the last selected, a page (6 rows) on
      {char_PageUp, 0, {3}},
      {char_PageUp, 0, {0}},              // no further than the first
      {char_End, 0, {19}},
      {char_PageDown, 0, {19}},           // never past the last
      {char_Home, 0, {0}},
  };
  TListBox* list = MakeList(items, true);
  int expectedClicks = 0;
  for (const Step& s : steps) {
    Key(s.key, s.modifiers);
    EXPECT_EQ(SelectedItems(list), s.selected) << "key " << int(s.key);
    expectedClicks += s.selected.empty() ? 0 : 1;
    EXPECT_EQ(clicks, expectedClicks);
  }
  EXPECT_EQ(list->GetVisibleRows(), 6);
  // End scrolled the last item into view; Home back to the top.
  EXPECT_EQ(list->TopIndex, 0);
  Key(char_End);
  EXPECT_EQ(list->TopIndex, 14);  // 20 items of 18 pixels: 260 down of 360
  // With Command the key goes up the chain, and is not a move.
  KeyRecorder above;
  list->SetSuperCommander(&above);
  LCommander::SwitchTarget(list);
  Key(char_UpArrow, cmdKey);
  Key(char_LeftArrow);
  EXPECT_EQ(above.keys, (std::vector<uint8_t>{char_UpArrow, char_LeftArrow}));
  EXPECT_EQ(list->ItemIndex, 19);
  list->SetSuperCommander(mForm);
}

TEST_F(TListBoxTest, TypeAheadGathersKeysUntilAPauseAndPicksTheClosestItem) {
  struct Case {
    std::vector<std::string> items;
    std::string typed;
    uint32_t gap;  // ticks between the keys
    int selected;
  };
  const Case cases[] = {
      {{"apple", "cherry"}, "b", 1, 0},               // cherry is no closer than apple
      {{"banana", "bcx", "cherry"}, "bc", 30, 1},     // within 60 ticks: "bc"
      {{"banana", "bcx", "cherry"}, "bc", 61, 2},     // after a pause: "c" alone
      {{"banana", "bcx", "Cherry"}, "CH", 60, 2},     // lower-cased both sides
      {{"alpha", "delta", "gamma"}, "f", 1, 2},       // g is closer to f than d
      {{"alpha", "beta"}, "alphabet", 1, 0},          // matches furthest
  };
  for (const Case& c : cases) {
    TListBox* list = MakeList(c.items);
    gTestTicks += 1000;
    for (char ch : c.typed) Key(uint8_t(ch), 0, c.gap);
    EXPECT_EQ(list->ItemIndex, c.selected) << c.typed << " with gaps of " << c.gap;
    EXPECT_EQ(list->GetLastTypeTime(), gTestTicks);
    delete list;
  }
  // The buffer holds 49 characters; more are dropped, but each key still selects.
  TListBox* list = MakeList({"x", std::string(49, 'y'), std::string(49, 'y') + "z"});
  gTestTicks += 1000;
  for (int i = 0; i < 49; ++i) Key('y');
  Key('z');
  EXPECT_EQ(list->ItemIndex, 1);
}

TEST_F(TListBoxTest, IndexAndSelectionPropertiesAndTheSelectorThatMultiSelectChooses) {
  TListBox* list = MakeList(kSix);
  list->ItemIndex = 2;
  EXPECT_EQ(list->ItemIndex, 2);
  EXPECT_EQ(changes, 1);
  list->ItemIndex = 6;   // the item count: ignored
  list->ItemIndex = -1;  // ignored too
  EXPECT_EQ(list->ItemIndex, 2);
  list->Selected[4] = true;  // one selected at most
  EXPECT_EQ(SelectedItems(list), (std::set<int>{4}));
  list->Selected[9] = true;  // out of range
  EXPECT_EQ(list->SelCount, 1);

  list->MultiSelect = true;  // the selection goes, unannounced
  EXPECT_EQ(list->SelCount, 0);
  EXPECT_EQ(list->ItemIndex, -1);
  int before = changes;
  list->Selected[1] = true;
  list->Selected[4] = true;
  list->Selected[3] = true;
  EXPECT_EQ(list->ItemIndex, 4);  // the highest
  EXPECT_EQ(list->SelCount, 3);
  list->Selected[4] = false;
  EXPECT_EQ(list->ItemIndex, 3);
  EXPECT_EQ(changes, before + 4);
  list->MultiSelect = false;
  EXPECT_EQ(list->SelCount, 0);
  EXPECT_TRUE(list->ExtendedSelect);
  list->ExtendedSelect = false;
  EXPECT_FALSE(list->ExtendedSelect);
}

TEST_F(TListBoxTest, ItemsAndRowsChangeTogether) {
  TListBox* list = MakeList({"a", "b", "c"});
  list->ItemIndex = 1;
  list->Items->Insert(0, "first");
  EXPECT_EQ(list->ItemIndex, 2);  // the selection stays with "b"
  list->Items->Delete(2);         // "b" goes
  EXPECT_EQ(list->ItemIndex, -1);
  TableIndexT rows, cols;
  list->GetTableSize(rows, cols);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(cols, 1u);
  SDimension32 image;
  list->GetImageSize(image);
  EXPECT_EQ(image.height, 3 * 18);
  list->Clear();
  list->GetTableSize(rows, cols);
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(list->Items->Count, 0);
}

TEST_F(TListBoxTest, ClicksSelectAndAClickBelowTheItemsUnselectsAll) {
  TListBox* list = MakeList({"one", "two", "three"});
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
  EXPECT_TRUE(RowHas(0, black));  // the text
  ClickAt(list, 30, 18 + 5);  // on "two"
  EXPECT_EQ(list->ItemIndex, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(LCommander::GetTarget(), list);
  EXPECT_EQ(Pixel(25, 20 + 18 + 1), qRgb(0, 0, 0));  // inverted white
  mForm->UpdatePort();
  EXPECT_EQ(Pixel(25, 20 + 18 + 1), qRgb(0, 0, 0));  // and so when drawn again
  EXPECT_EQ(Pixel(25, 20 + 1), white);
  ClickAt(list, 30, 80);  // below the last item
  EXPECT_EQ(list->ItemIndex, -1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Pixel(25, 20 + 18 + 1), white);
  // A disabled list takes no clicks.
  list->ItemIndex = 0;
  list->Enabled = false;
  ClickAt(list, 30, 18 + 5);
  EXPECT_EQ(list->ItemIndex, 0);
}

TEST_F(TListBoxTest, TheBorderIsOneGreyPixelAndTheBarsStayInsideIt) {
  std::vector<std::string> items(12, "row");
  TListBox* list = MakeList(items);
  LScrollBar* bar = list->GetVertBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(list->ShowsVertBar());  // 12 rows do not fit
  Rect before, after;
  bar->CalcPortFrameRect(before);
  list->BorderStyle = 5;
  EXPECT_EQ(list->BorderStyle, 1);
  bar->CalcPortFrameRect(after);
  EXPECT_EQ(after, MakeRect(before.left - 1, before.top + 1, before.right - 1, before.bottom - 1));
  mForm->UpdatePort();
  EXPECT_EQ(Pixel(20, 60), qRgb(128, 128, 128));
  EXPECT_EQ(Pixel(60, 20), qRgb(128, 128, 128));
  EXPECT_EQ(Pixel(60, 119), qRgb(128, 128, 128));
  list->BorderStyle = 1;  // unchanged: nothing to do
  EXPECT_FALSE(mForm->NeedsUpdate());
  list->BorderStyle = 0;
  bar->CalcPortFrameRect(after);
  EXPECT_EQ(after, before);
}

TEST_F(TListBoxTest, OwnerDrawHiddenPartialRowsAndTheDisabledText) {
  TListBox* list = MakeList({"one", "two", "three", "four", "five", "six"});
  // 100 pixels show 5 rows of 18 and 10 pixels of the sixth.
  list->HidePartialRows = true;
  mForm->Draw(nullptr);
  EXPECT_TRUE(RowHas(4, qRgb(0, 0, 0)));
  bool sixthShows = false;
  for (int y = 20 + 90; y < 20 + 100; ++y)
    for (int x = 22; x < 100; ++x) sixthShows |= Pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_FALSE(sixthShows);
  list->HidePartialRows = false;

  list->Enabled = false;
  mForm->Draw(nullptr);
  EXPECT_FALSE(RowHas(0, qRgb(0, 0, 0)));  // dimmed
  list->Enabled = true;

  struct Drawn {
    int index, state;
    TRect area;
  };
  std::vector<Drawn> drawn;
  list->OwnerDraw = 1;
  list->OnDrawItem = [&](TObject*, int index, TRect const& area, int state) { drawn.push_back({index, state, area}); };
  list->ItemIndex = 1;
  mForm->Draw(nullptr);
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[1].index, 1);
  EXPECT_EQ(drawn[1].state, 1);
  EXPECT_EQ(drawn[0].state, 0);
  // The visible area, local: the frame less the bar (six rows do not fit).
  EXPECT_EQ(drawn[0].area, (TRect{0, 0, 100, 100 - list->GetBarWidth()}));
  EXPECT_FALSE(RowHas(0, qRgb(0, 0, 0)));            // the closure drew nothing
}

TEST_F(TListBoxTest, ItemHeightFontAndTopIndexSizeAndScrollTheRows) {
  std::vector<std::string> items(10, "row");
  TListBox* list = MakeList(items);
  list->ItemHeight = 20;
  EXPECT_EQ(list->ItemHeight, 20);
  SDimension32 image;
  list->GetImageSize(image);
  EXPECT_EQ(image.height, 200);
  list->TopIndex = 3;
  EXPECT_EQ(list->TopIndex, 3);
  SPoint32 pos;
  list->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, 60);
  list->TopIndex = 9;  // pinned: the image ends 100 below the frame's top
  EXPECT_EQ(list->TopIndex, 5);
  list->TopIndex = 10;  // out of range
  EXPECT_EQ(list->TopIndex, 5);
  // The bar follows the scroll.
  EXPECT_EQ(list->GetVertBar()->GetValue(), 100);
  // A scroll moves the pixels of the cells only (not the border, not the bar) and draws
  // the rows it uncovers: the list then looks as when drawn whole.
  list->BorderStyle = 1;
  list->ItemIndex = 4;
  mForm->UpdatePort();
  list->TopIndex = 2;
  mForm->UpdatePort();
  const QImage scrolled = mForm->GetPort()->Image().copy(20, 20, 100, 100);
  mForm->Draw(nullptr);
  EXPECT_EQ(mForm->GetPort()->Image().copy(20, 20, 100, 100), scrolled);
  // A font change sets the rows to five quarters of its line height.
  list->Font->Size = 24;
  EXPECT_GT(list->ItemHeight, 24);
}

TEST_F(TListBoxTest, TheWindowResourceFormReadsItsFieldsAndMakesNoBars) {
  RegisterBorlandClasses();
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(FourCC("TLIS"));
  WritePaneInfo(s, PaneInfo(7, 10, 10, 120, 80));
  WriteViewInfo(s, SViewInfo{});
  s.WritePString("Names");
  s.WriteUInt16(0);
  s.WriteUInt16(22);  // ItemHeight
  s.WriteUInt8(0);    // ExtendedSelect
  s.WriteUInt8(1);    // MultiSelect
  w.EndObject();
  w.End();
  LDataStream in(s.Data());
  LPane::sDefaultView = mForm;
  LPane* pane = UReanimator::ObjectsFromStream(&in);
  LPane::sDefaultView = nullptr;
  auto* list = dynamic_cast<TListBox*>(pane);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Name, AnsiString("Names"));
  EXPECT_EQ(list->ItemHeight, 22);
  EXPECT_FALSE(list->ExtendedSelect);
  EXPECT_TRUE(list->MultiSelect);
  EXPECT_EQ(list->GetVertBar(), nullptr);
  list->Items->Add("a");
  list->Items->Add("b");
  list->Selected[0] = true;
  list->Selected[1] = true;
  EXPECT_EQ(list->SelCount, 2);
}

}  // namespace
