// The page control: pages added, counted, removed and moved with their tabs in step, tab
// clicks through the layer's queue with their events in order, the shown page in the
// port's pixels, the focus following the page, radio buttons on a sheet, and page
// controls built from a layout with their panels made on demand.
#include <QImage>
#include <string>
#include <vector>

#include "platform/mouse_polling.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/page_control.h"

#include "layout_test_support.h"

namespace {

constexpr QRgb kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

class TPageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->Show();
    mForm->Select();
    mApp->ProcessMessages();
    gTestTicks += 600;
    mPages = new TPageControl(mForm);
    mPages->Parent = static_cast<LView*>(mForm);
    mPages->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TWinControl*>(mPages)));
      mEvents.push_back("change");
    };
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  // A sheet with a caption and a pane of one colour inside it, added as the last page;
  // its showing and hiding are recorded.
  TTabSheet* AddSheet(std::string const& caption, QRgb colour = kRed) {
    auto* sheet = new TTabSheet(mForm);
    sheet->Caption = AnsiString(caption.c_str());
    new FillPane(PaneInfo(0, 5, 5, 40, 30, sheet), QColor::fromRgb(colour));
    sheet->OnShow = [this, caption](TObject*) { mEvents.push_back("show " + caption); };
    sheet->OnHide = [this, caption](TObject*) { mEvents.push_back("hide " + caption); };
    sheet->PageControl = mPages;
    return sheet;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int16_t i = 1; i <= mPages->GetMaxValue(); ++i) titles.push_back(mPages->GetTabTitle(i));
    return titles;
  }
  // A click on a tab through the layer's queue.
  void ClickTab(int16_t tab) {
    Rect r = mPages->GetTabRect(tab), frame;
    mPages->CalcLocalFrameRect(frame);
    Rect port;
    mPages->CalcPortFrameRect(port);
    Point at = GlobalOf(mForm, port.left + (r.left + r.right) / 2 - frame.left,
                        port.top + (r.top + r.bottom) / 2 - frame.top);
    UEventQueue::PostMouseDown(at);
    UEventQueue::PostMouseUp(at);
    mApp->ProcessMessages();
    gTestTicks += 600;
  }
  // The colour in the middle of the first colour pane of the shown page.
  QRgb ShownColour() {
    mForm->UpdatePort();
    Rect r;
    mPages->GetPanelView()->CalcPortFrameRect(r);
    return mForm->GetPort()->Image().pixel(r.left + 25, r.top + 20) | 0xFF000000u;
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  TPageControl* mPages = nullptr;
  std::vector<std::string> mEvents;
};

TEST_F(TPageControlTest, PagesAreCountedIndexedAndTheFirstIsShown) {
  EXPECT_EQ(mPages->ActivePage, nullptr);  // no page: null, not a throw
  EXPECT_EQ(mPages->Width, 305);
  EXPECT_EQ(mPages->Height, 210);
  TTabSheet* one = AddSheet("One", kRed);
  TTabSheet* two = AddSheet("Two", kBlue);
  TTabSheet* three = AddSheet("Three", kGreen);
  EXPECT_EQ(mPages->PageCount, 3);
  EXPECT_EQ(mPages->Pages[0], one);
  EXPECT_EQ(mPages->Pages[2], three);
  for (int bad : {3, -1}) {
    try {
      (void)mPages->Pages[bad];
      ADD_FAILURE() << bad;
    } catch (LException const& e) {
      EXPECT_EQ(e.GetErrorCode(), -1) << bad;
    }
  }
  EXPECT_EQ(mPages->ActivePage, one);
  EXPECT_EQ(mPages->GetValue(), 1);
  EXPECT_EQ(mEvents, (std::vector<std::string>{"show One"}));  // adding the first shows it, no change
  EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(two->PageIndex, 1);
  EXPECT_EQ(two->PageControl, mPages);
  // TabVisible tells the shown page; setting it changes nothing.
  EXPECT_TRUE(one->TabVisible);
  EXPECT_FALSE(two->TabVisible);
  two->TabVisible = true;
  EXPECT_FALSE(two->TabVisible);
  // The shown sheet fills the page area; the page area lies under the tabs.
  SDimension16 sheetSize, areaSize;
  one->GetFrameSize(sheetSize);
  mPages->GetPanelView()->GetFrameSize(areaSize);
  EXPECT_EQ(sheetSize, areaSize);
  EXPECT_EQ(areaSize, (SDimension16{295, 170}));
  EXPECT_EQ(ShownColour(), kRed);
  // A caption renames its tab at once.
  two->Caption = "Deux";
  EXPECT_EQ(Titles()[1], "Deux");
}

TEST_F(TPageControlTest, TabsAreHitInTheControlsOwnCoordinates) {
  AddSheet("One");
  AddSheet("Second page");
  AddSheet("3");
  Rect frame;
  mPages->CalcLocalFrameRect(frame);
  int16_t previousRight = frame.left;
  for (int16_t tab = 1; tab <= 3; ++tab) {
    Rect r = mPages->GetTabRect(tab);
    EXPECT_EQ(r.left, previousRight) << tab;  // side by side from the left edge
    EXPECT_GT(r.Width(), 0) << tab;
    previousRight = r.right;
    EXPECT_EQ(mPages->FindHotSpot(Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}), tab);
  }
  // Wider titles, wider tabs; beside the last tab and in the page area, no tab.
  EXPECT_GT(mPages->GetTabRect(2).Width(), mPages->GetTabRect(3).Width());
  Rect last = mPages->GetTabRect(3);
  EXPECT_EQ(mPages->FindHotSpot(Point{int16_t(last.top + 2), int16_t(last.right + 2)}), 0);
  EXPECT_EQ(mPages->FindHotSpot(Point{int16_t(frame.top + 100), int16_t(frame.left + 20)}), 0);
  // The panel starts the style's overlap above the tabs' bottom.
  EXPECT_LE(mPages->GetPanelRect().top, last.bottom);
  EXPECT_GT(mPages->GetPanelRect().top, last.top);
  mPages->Disable();
  EXPECT_EQ(mPages->FindHotSpot(Point{int16_t(last.top + 2), int16_t(last.left + 2)}), 0);
}

TEST_F(TPageControlTest, ATabClickHidesShowsThenChanges) {
  AddSheet("One", kRed);
  TTabSheet* two = AddSheet("Two", kBlue);
  AddSheet("Three", kGreen);
  mEvents.clear();
  QImage before = mForm->GetPort()->Image().copy();
  ClickTab(2);
  EXPECT_EQ(mEvents, (std::vector<std::string>{"hide One", "show Two", "change"}));
  EXPECT_EQ(mPages->ActivePage, two);
  EXPECT_EQ(mPages->GetValue(), 2);
  EXPECT_EQ(ShownColour(), kBlue);
  // The chosen tab is drawn chosen: the tab row changed.
  Rect tabs;
  mPages->CalcPortFrameRect(tabs);
  QImage after = mForm->GetPort()->Image();
  EXPECT_NE(after.copy(tabs.left, tabs.top, tabs.Width(), 25), before.copy(tabs.left, tabs.top, tabs.Width(), 25));
  // The shown tab again: nothing changes.
  mEvents.clear();
  ClickTab(2);
  EXPECT_TRUE(mEvents.empty());
  // A pressed tab released off it chooses nothing.
  Rect r = mPages->GetTabRect(3), port;
  mPages->CalcPortFrameRect(port);
  Point on = GlobalOf(mForm, port.left + r.left + 3, port.top + r.top + 3);
  Point off = GlobalOf(mForm, port.left + 100, port.top + 120);
  UMousePolling::Script({on, off});
  UEventQueue::PostMouseDown(on);
  UEventQueue::PostMouseUp(off);
  mApp->ProcessMessages();
  EXPECT_TRUE(mEvents.empty());
  EXPECT_EQ(mPages->ActivePage, two);
}

TEST_F(TPageControlTest, RemovingPagesKeepsTheTabAndThePageInStep) {
  struct Case {
    int shown, removed;  // from 0
    int nowShown;        // index among the pages left; -1 none
    std::vector<std::string> events;
  } cases[] = {
      {1, 1, 0, {"hide B", "show A", "change"}},  // the shown second: the first
      {0, 0, 0, {"hide A", "show B", "change"}},  // the shown first: the new first
      {2, 0, 1, {}},                              // before the shown one: its tab moves down
      {0, 2, 0, {}},                              // after it: nothing to see
  };
  for (Case const& c : cases) {
    while (mPages->PageCount > 0) mPages->RemovePage(mPages->Pages[0]);
    std::vector<TTabSheet*> sheets{AddSheet("A"), AddSheet("B"), AddSheet("C")};
    mPages->ActivePage = sheets[size_t(c.shown)];
    mEvents.clear();
    TTabSheet* removed = sheets[size_t(c.removed)];
    removed->PageControl = nullptr;
    EXPECT_EQ(mEvents, c.events) << c.shown << " " << c.removed;
    EXPECT_EQ(mPages->PageCount, 2);
    EXPECT_EQ(mPages->GetMaxValue(), 2);
    EXPECT_EQ(mPages->ActivePage, mPages->Pages[c.nowShown]) << c.shown << " " << c.removed;
    EXPECT_EQ(mPages->GetValue(), c.nowShown + 1) << c.shown << " " << c.removed;
    EXPECT_EQ(removed->PageControl, nullptr);
    EXPECT_EQ(removed->PageIndex, -1);
    EXPECT_FALSE(removed->TabVisible);
    std::vector<std::string> titles;
    for (TTabSheet* s : sheets)
      if (s != removed) titles.push_back(s->Caption.c_str());
    EXPECT_EQ(Titles(), titles);
  }
  // The last page goes: none is shown.
  while (mPages->PageCount > 0) mPages->RemovePage(mPages->Pages[0]);
  EXPECT_EQ(mPages->ActivePage, nullptr);
  EXPECT_EQ(mPages->GetValue(), 0);
}

TEST_F(TPageControlTest, MovingAPageRenumbersTheTabs) {
  TTabSheet* a = AddSheet("A");
  AddSheet("B");
  TTabSheet* c = AddSheet("C");
  mPages->ActivePage = c;
  mEvents.clear();
  c->PageIndex = 2;  // where it is: nothing
  EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "B", "C"}));
  c->PageIndex = 0;
  EXPECT_EQ(Titles(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(c->PageIndex, 0);
  EXPECT_EQ(a->PageIndex, 1);
  EXPECT_EQ(mPages->ActivePage, c);  // still shown, and its tab is the chosen one
  EXPECT_EQ(mPages->GetValue(), 1);
  EXPECT_TRUE(mEvents.empty());
  for (int bad : {-1, 3}) {
    c->PageIndex = bad;
    EXPECT_EQ(c->PageIndex, 0);
  }
}

TEST_F(TPageControlTest, ActivePageNullShowsNoPage) {
  mPages->ActivePage = nullptr;  // no pages: accepted, nothing happens
  TTabSheet* one = AddSheet("One", kRed);
  mEvents.clear();
  mPages->ActivePage = nullptr;
  EXPECT_EQ(mPages->ActivePage, nullptr);
  EXPECT_EQ(mPages->GetValue(), 0);
  EXPECT_EQ(mEvents, (std::vector<std::string>{"hide One", "change"}));
  EXPECT_NE(ShownColour(), kRed);
  // A sheet that is no page of the control is ignored.
  TTabSheet stray(mForm);
  mPages->ActivePage = &stray;
  EXPECT_EQ(mPages->ActivePage, nullptr);
  mPages->ActivePage = one;
  EXPECT_EQ(mPages->ActivePage, one);
  EXPECT_EQ(ShownColour(), kRed);
}

TEST_F(TPageControlTest, ASheetGoingAwayLeavesItsControl) {
  TTabSheet* one = AddSheet("One");
  TTabSheet* two = AddSheet("Two");
  delete one;
  EXPECT_EQ(mPages->PageCount, 1);
  EXPECT_EQ(mPages->ActivePage, two);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Two"}));
  // Moved to another control, it leaves the first one.
  auto* other = new TPageControl(mForm);
  other->Parent = static_cast<LView*>(mForm);
  two->PageControl = other;
  EXPECT_EQ(mPages->PageCount, 0);
  EXPECT_EQ(other->PageCount, 1);
  EXPECT_EQ(other->ActivePage, two);
  // A control going away leaves its sheets without it.
  delete other;
  EXPECT_EQ(mPages->PageCount, 0);
}

TEST_F(TPageControlTest, TheFocusFollowsTheShownPage) {
  TTabSheet* one = AddSheet("One");
  TTabSheet* two = AddSheet("Two");
  auto* field = new TestControl(two, 10, 10, 60, 20, mForm);
  field->SetSuperCommander(two);
  int entered = 0;
  field->OnEnter = [&](TObject*) { ++entered; };
  // The field had the focus on the second page; the first page has it now.
  mPages->ActivePage = two;
  LCommander::SwitchTarget(field);
  mPages->ActivePage = one;
  LCommander::SwitchTarget(one);
  entered = 0;
  mPages->ActivePage = two;
  EXPECT_EQ(LCommander::GetTarget(), field);
  EXPECT_EQ(TComponent::GetActiveControl(), field);
  EXPECT_EQ(entered, 1);
  // With the focus elsewhere, the page area only remembers where it goes.
  LCommander::SwitchTarget(nullptr);
  mPages->ActivePage = one;
  EXPECT_EQ(LCommander::GetTarget(), nullptr);
  EXPECT_EQ(mPages->GetPanelView()->GetLatentSub(), one);
  EXPECT_EQ(entered, 1);
}

TEST_F(TPageControlTest, RadioButtonsOnASheetTurnEachOtherOff) {
  TTabSheet* sheet = AddSheet("One");
  auto radio = [&](int top) {
    auto* r = new TRadioButton(mForm);
    r->Parent = static_cast<LView*>(sheet);
    r->Top = top;
    return r;
  };
  TRadioButton* a = radio(10);
  TRadioButton* b = radio(40);
  TRadioButton* c = radio(70);
  a->Checked = true;
  b->Checked = true;
  EXPECT_FALSE(a->Checked);
  EXPECT_TRUE(b->Checked);
  // One that goes away is forgotten; one taken off the sheet no longer takes part.
  delete b;
  c->Checked = true;
  EXPECT_FALSE(a->Checked);
  c->Parent = static_cast<LView*>(mForm);
  a->Checked = true;
  EXPECT_TRUE(c->Checked);
}

// --- From a layout ---------------------------------------------------------------------

constexpr ResIDT kPagesLayout = 3300, kPanelOne = 3301, kPanelTwo = 3302, kNoPanelView = 3303,
                 kSelfPanel = 3304;
constexpr PaneIDT kPageControlID = 10;

void WriteViewObject(LStream& s, PaneIDT id, int width, int height, bool visible = true) {
  SPaneInfo pane = PaneInfo(id, 0, 0, width, height);
  pane.visible = visible;
  WritePaneInfo(s, pane);
  SViewInfo view;
  view.imageSize = SDimension32{width, height};
  WriteViewInfo(s, view);
}

// A layout whose root is a sheet with a name.
void AddSheetLayout(ResIDT id, std::string const& name) {
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(FourCC("TTAB"));
  WriteViewObject(s, 0, 200, 100, false);
  s.WritePString(name);
  w.EndObject();
  w.End();
  LResourceStore::Application().Add(FourCC("PPob"), id, s.Data());
}

void WriteTabs(LLayoutWriter& w, LStream& s, PaneIDT id, int32_t value, std::vector<std::string> const& titles) {
  w.BeginObject(FourCC("TPAG"));
  WriteViewObject(s, id, 280, 180);
  s.WriteInt32(MessageT(FourCC("TABS")));
  s.WriteInt32(value);
  s.WriteInt16(LTabsControl::kSmallTabs);
  s.WriteInt16(0);
  s.WriteInt16(int16_t(titles.size()));
  for (auto const& t : titles) s.WritePString(t);
  s.WritePString("Pages");
  w.EndObject();
}

void WritePanelView(LLayoutWriter& w, LStream& s, PaneIDT id, std::vector<ResIDT> panels) {
  w.BeginObject(FourCC("CMPV"));
  WriteViewObject(s, id, 260, 140);
  s.WriteInt32(0);  // the page control gives it its message
  s.WriteUInt16(uint16_t(panels.size()));
  for (ResIDT p : panels) s.WriteInt16(p);
  w.EndObject();
}

class TPageControlLayoutTest : public TPageControlTest {
 protected:
  static void SetUpTestSuite() {
    TheApp();
    RegisterBorlandClasses();
    AddSheetLayout(kPanelOne, "First");
    AddSheetLayout(kPanelTwo, "Second");
    AddLayout(kPagesLayout, [](LLayoutWriter& w, LStream& s) {
      WriteTabs(w, s, kPageControlID, 2, {"First", "Second"});
      w.BeginSubPanes();
      WritePanelView(w, s, kPageControlID + 1, {kPanelOne, kPanelTwo});
      w.EndSubPanes();
    });
    AddLayout(kNoPanelView, [](LLayoutWriter& w, LStream& s) { WriteTabs(w, s, kPageControlID, 0, {}); });
  }
};

TEST_F(TPageControlLayoutTest, APageControlFromALayoutMakesItsPagesAndSwitches) {
  TForm form(nullptr, kPagesLayout);
  form.Show();
  form.Select();
  auto* pages = dynamic_cast<TPageControl*>(form.FindPaneByID(kPageControlID));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->Name, AnsiString("Pages"));
  ASSERT_EQ(pages->PageCount, 2);
  TTabSheet* first = pages->Pages[0];
  TTabSheet* second = pages->Pages[1];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second->Name, AnsiString("Second"));
  EXPECT_EQ(second->PageControl, pages);
  EXPECT_EQ(pages->ActivePage, second);  // the tab the layout chose
  // Under the form as its commander: what lies on the sheets can take the focus.
  EXPECT_EQ(pages->GetSuperCommander(), static_cast<LCommander*>(&form));
  // The tabs drive the page area.
  pages->SetValue(1);
  EXPECT_EQ(pages->ActivePage, first);
  EXPECT_EQ(first->PageIndex, 0);
}

TEST_F(TPageControlLayoutTest, APageControlWithoutItsPanelViewIsRefused) {
  try {
    TForm form(nullptr, kNoPanelView);
    ADD_FAILURE() << "built";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

TEST(LMultiPanelViewTest, PanelsAreMadeWhenFirstShownAndALayoutCannotHoldItself) {
  TheApp();
  RegisterBorlandClasses();
  AddSheetLayout(kPanelOne, "First");
  {
    // A sheet holding a page control whose one page is this same sheet's layout.
    LDataStream s;
    LLayoutWriter w(s);
    w.BeginObject(FourCC("TTAB"));
    WriteViewObject(s, 0, 300, 200, false);
    s.WritePString("Nested");
    w.EndObject();
    w.BeginSubPanes();
    WriteTabs(w, s, 20, 1, {"Again"});
    w.BeginSubPanes();
    WritePanelView(w, s, 21, {kSelfPanel});
    w.EndSubPanes();
    w.EndSubPanes();
    w.End();
    LResourceStore::Application().Add(FourCC("PPob"), kSelfPanel, s.Data());
  }
  TestWindow* window = MakeTestWindow();
  auto* view = new LMultiPanelView(PaneInfo(0, 0, 0, 200, 150, window), SViewInfo{SDimension32{200, 150}, {}});
  view->AddPanel(kPanelOne, nullptr);
  view->AddPanel(kSelfPanel, nullptr);
  EXPECT_EQ(view->GetPanelCount(), 2);
  EXPECT_EQ(view->GetPanel(1), nullptr);  // not made yet
  view->SwitchToPanel(1);
  LPane* made = view->GetPanel(1);
  ASSERT_NE(dynamic_cast<TTabSheet*>(made), nullptr);
  EXPECT_EQ(made->GetSuperView(), view);
  EXPECT_TRUE(made->IsVisible());
  EXPECT_EQ(view->GetCurrentIndex(), 1);
  // Making the panel that holds itself opens its layout once more inside it: refused there.
  try {
    view->SwitchToPanel(2);
    ADD_FAILURE() << "made";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_BadLayout);
  }
  EXPECT_EQ(view->GetPanel(2), nullptr);
  EXPECT_EQ(view->GetCurrentPanel(), made);  // the shown panel stays
  EXPECT_TRUE(made->IsVisible());
  delete window;
}

}  // namespace
