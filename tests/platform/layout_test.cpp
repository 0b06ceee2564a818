// Building pane trees from layout streams and resources.
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform_test_support.h"

namespace {

// Builds pane trees from hand-written layout bytes and checks their nesting, geometry, class
// lookup and cleanup after bad input, then covers image scrolling limits, resource files and raw
// stream reads. The fixture registers the classes and stores the window resource that the nested
// layout names, so its tests can go straight from bytes to UReanimator. Failure tests pair the
// expected LException with a window count of zero, or an empty default view, to show that partly
// built trees are gone. This counter is shared by the fixture's tests and goes up when a
// CountingPane is finished.
int gFinished = 0;

class CountingPane : public LPane {
 public:
  // Reads nothing beyond the LPane data, so a record written for a plain pane also fits this
  // class.
  explicit CountingPane(LStream* s) : LPane(s) {}
  void FinishCreateSelf() override { ++gFinished; }
};

class LayoutTest : public ::testing::Test {
 protected:
  // The classes and the window resource must be in place before a stream is read. The counter is a
  // global that outlives a test, so it is zeroed here.
  void SetUp() override {
    URegistrar::RegisterPlatformClasses();
    URegistrar::RegisterClass<CountingPane>(FourCC("cntp"));
    LResourceStore::Application().Add(FourCC("WIND"), platform_inputs::kLayoutWind,
                                      platform_inputs::LayoutWind());
    gFinished = 0;
  }
  // The application store is shared by the whole process; clearing it keeps resources added inside
  // a test, such as 129 and 200, out of the next one.
  void TearDown() override { LResourceStore::Application().Clear(); }

  void Pane(LLayoutWriter& w, ClassIDT cls, PaneIDT id, int left, int top, int width, int height) {
    platform_inputs::WritePane(w, cls, id, left, top, width, height);
  }

  // A window holding view 10 (pane 11, then view 12 holding pane 13), then pane 14, which
  // counts its FinishCreate.
  std::vector<uint8_t> NestedLayout(ClassIDT innerClass = FourCC("pane")) {
    // The second argument is the class of pane 14 alone, so finishing the whole tree raises
    // gFinished by exactly one.
    return platform_inputs::NestedLayout(innerClass, FourCC("cntp"));
  }
};

TEST_F(LayoutTest, NestedViewsGetTheirSuperviewsAndOrder) {
  LDataStream in(NestedLayout());
  std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&in));
  auto* window = dynamic_cast<LWindow*>(root.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetDescriptor(), "Layout");
  Rect bounds;
  window->GetGlobalBounds(bounds);
  // These bounds and the title above come from the 'WIND' resource that the stream names by ID,
  // not from the layout stream itself.
  EXPECT_EQ(bounds, MakeRect(100, 100, 400, 300));

  LPane* v10 = window->FindPaneByID(10);
  LPane* p11 = window->FindPaneByID(11);
  LPane* v12 = window->FindPaneByID(12);
  LPane* p13 = window->FindPaneByID(13);
  LPane* p14 = window->FindPaneByID(14);
  ASSERT_TRUE(v10 && p11 && v12 && p13 && p14);
  EXPECT_EQ(window->FindPaneByID(99), nullptr);

  EXPECT_EQ(v10->GetSuperView(), window);
  EXPECT_EQ(p11->GetSuperView(), v10);
  EXPECT_EQ(v12->GetSuperView(), v10);
  EXPECT_EQ(p13->GetSuperView(), v12);
  EXPECT_EQ(p14->GetSuperView(), window);
  // Subpanes keep the order of the stream, and only direct children are listed: pane 13 shows up
  // in neither list.
  EXPECT_EQ(window->GetSubPanes(), (std::vector<LPane*>{v10, p14}));
  EXPECT_EQ(static_cast<LView*>(v10)->GetSubPanes(), (std::vector<LPane*>{p11, v12}));

  // Positions are relative to each superview's image.
  SPoint32 loc;
  p13->GetFrameLocation(loc);
  // View 10 is at (10, 10), view 12 at (20, 40) and pane 13 at (3, 4), which gives (33, 54). The
  // window's own 100, 100 on the screen is not part of it.
  EXPECT_EQ(loc, (SPoint32{10 + 20 + 3, 10 + 40 + 4}));
  EXPECT_EQ(dynamic_cast<LCommander*>(window)->GetSuperCommander(), nullptr);

  EXPECT_EQ(gFinished, 0);  // FinishCreate is the caller's
  window->FinishCreate();
  EXPECT_EQ(gFinished, 1);
}

TEST_F(LayoutTest, ResourceLayoutIsBuiltAndFinished) {
  LResourceStore::Application().Add(FourCC("PPob"), 200, NestedLayout());
  std::unique_ptr<LPane> root(UReanimator::ReadObjects(200));
  // ReadObjects has already finished the tree, unlike ObjectsFromStream, so calling FinishCreate
  // here as well would count twice.
  EXPECT_EQ(gFinished, 1);
  EXPECT_NE(root->FindPaneByID(13), nullptr);
  EXPECT_THROW(UReanimator::ReadObjects(201), LException);
}

TEST_F(LayoutTest, AliasMakesTheObjectWithAnotherClass) {
  LDataStream s;
  LLayoutWriter w(s);
  // The alias goes straight into the stream under the writer: a tag, then the class to make. It
  // applies to the object that follows, whose own record still says 'pane'.
  s.WriteUInt32(FourCC("dopl"));
  s.WriteUInt32(FourCC("cntp"));
  Pane(w, FourCC("pane"), 5, 0, 0, 10, 10);
  w.End();
  LDataStream in(s.Data());
  std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&in));
  EXPECT_NE(dynamic_cast<CountingPane*>(root.get()), nullptr);
}

TEST_F(LayoutTest, UnregisteredClassThrowsItsCode) {
  // The unknown code is given to pane 13, deep in the tree, so the window and both views come
  // earlier in the stream than the failure.
  LDataStream in(NestedLayout(FourCC("XXXX")));
  try {
    delete UReanimator::ObjectsFromStream(&in);
    FAIL() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), err_UnregisteredClass);
    EXPECT_NE(std::string(e.what()).find("XXXX"), std::string::npos);
  }
  EXPECT_EQ(LWindow::CountWindows(), 0);  // the half-built window went with the failure
}

TEST_F(LayoutTest, DamagedStreamsThrowAndLeaveNothingBehind) {
  std::vector<uint8_t> good = NestedLayout();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 90)});
  {
    std::vector<uint8_t> b = good;
    b[7] = uint8_t(b[7] + 3);  // the window's object length no longer matches its data
    cases.push_back({"wrong length", b});
  }
  {
    std::vector<uint8_t> b = good;
    // The final four bytes are the end tag from End(), so the four before them are the 'ends' that
    // closes the window's subpanes.
    b.erase(b.end() - 8, b.end() - 4);  // the last 'ends' is missing
    cases.push_back({"unbalanced", b});
  }
  {
    LDataStream s;
    LLayoutWriter w(s);
    Pane(w, FourCC("pane"), 1, 0, 0, 10, 10);
    w.BeginSubPanes();  // a plain pane cannot hold subpanes
    cases.push_back({"subpanes of a pane", s.Data()});
  }
  {
    std::vector<uint8_t> b = good;  // a second window after the first, in no view
    // Drops the first copy's end tag so that reading carries on into the second window; the
    // appended copy brings its own end tag.
    b.resize(b.size() - 4);
    b.insert(b.end(), good.begin(), good.end());
    cases.push_back({"two windows at the top", b});
  }
  for (const Case& c : cases) {
    LDataStream in(c.bytes);
    // The delete matters only when no exception comes: it frees the tree, so an accepted stream
    // does not upset the window count of later cases.
    EXPECT_THROW(delete UReanimator::ObjectsFromStream(&in), LException) << c.what;
    EXPECT_EQ(LWindow::CountWindows(), 0) << c.what;
  }
}

// Objects after the first at the top of a stream join the caller's default view; when the
// stream fails they leave it again with the rest.
TEST_F(LayoutTest, ObjectsAtTheTopJoinTheDefaultViewAndLeaveItOnFailure) {
  LView host(PaneInfo(1, 0, 0, 100, 100), SViewInfo{});
  LPane::sDefaultView = &host;
  LDataStream s;
  LLayoutWriter w(s);
  Pane(w, FourCC("pane"), 2, 0, 0, 10, 10);
  Pane(w, FourCC("pane"), 3, 10, 0, 10, 10);
  // Copied before End() so that the junk below stands where the next tag would be, after two
  // complete panes.
  std::vector<uint8_t> two = s.Data();
  w.End();
  LDataStream in(s.Data());
  LPane* root = UReanimator::ObjectsFromStream(&in);
  EXPECT_EQ(root->GetPaneID(), 2);
  // The count of two includes the returned root, so the host holds it too. That is why root is a
  // bare pointer and is released through DeleteAllSubPanes.
  EXPECT_EQ(host.GetSubPanes().size(), 2u);
  host.DeleteAllSubPanes();

  two.insert(two.end(), {'j', 'u', 'n', 'k'});
  LDataStream bad(two);
  EXPECT_THROW(UReanimator::ObjectsFromStream(&bad), LException);
  EXPECT_TRUE(host.GetSubPanes().empty());
  EXPECT_EQ(LPane::sDefaultView, &host);
  // The host is a local, so the static pointer must be cleared before it goes out of scope.
  LPane::sDefaultView = nullptr;
}

// Coordinates beyond the 32-bit image range, alone or once added to their superview's, and
// a window larger than a window can be: each stream is refused with err_BadLayout before
// any arithmetic on them, and the window it began goes with it.
TEST_F(LayoutTest, CoordinatesBeyondTheImageRangeAreRefused) {
  constexpr int32_t kMax = kMaxImageCoordinate;
  struct Case {
    const char* what;
    SPaneInfo outer;  // a view inside the window
    SViewInfo outerView;
    SPaneInfo inner;  // a pane inside that view
    ResIDT wind = 128;
  };
  auto at = [](int32_t left, int32_t top) {
    SPaneInfo p = PaneInfo(1, 0, 0, 40, 40);
    p.left = left;
    p.top = top;
    return p;
  };
  auto view = [](SDimension32 size, SPoint32 scroll) {
    SViewInfo v;
    v.imageSize = size;
    v.scrollPos = scroll;
    return v;
  };
  // Scroll positions are subtracted and pane offsets added. Negating -2^31 does not fit in 32
  // bits; kMax + kMax and -kMax - kMax are built from legal values but leave the range. The last
  // case has harmless panes and fails on window resource 129 alone.
  const Case cases[] = {
      {"scroll position -2^31", at(0, 0), view({100, 100}, {INT32_MIN, 0}), at(5, 5)},
      {"vertical scroll position -2^31", at(0, 0), view({100, 100}, {0, INT32_MIN}), at(5, 5)},
      {"image size near 2^31", at(0, 0), view({INT32_MAX - 5, 100}, {}), at(10, 0)},
      {"pane offset near 2^31", at(0, 0), view({100, 100}, {}), at(INT32_MAX, 0)},
      {"pane offset -2^31", at(0, 0), view({100, 100}, {}), at(0, INT32_MIN)},
      {"in range, but not once added", at(kMax, 0), view({100, 100}, {}), at(kMax, 0)},
      {"scrolled out of range", at(-kMax, 0), view({100, 100}, {kMax, 0}), at(0, 0)},
      {"window wider than a window can be", at(0, 0), view({}, {}), at(0, 0), 129},
  };
  SWindResource wide;
  // The width is 40000, which as a signed 16-bit value reads 40000 - 65536 = -25536.
  wide.bounds = MakeRect(-20000, 0, 20000, 100);  // its 16-bit width wraps negative
  LResourceStore::Application().Add(FourCC("WIND"), 129, MakeWindResource(wide));
  for (const Case& c : cases) {
    LDataStream in(platform_inputs::ViewInWindow(c.outer, c.outerView, c.inner, c.wind));
    try {
      delete UReanimator::ObjectsFromStream(&in);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), err_BadLayout) << c.what << ": " << e.what();
    }
    EXPECT_EQ(LWindow::CountWindows(), 0) << c.what;
  }
}

// Views reach the edge of the image range, and scrolling beyond it stops there.
TEST(ImageRange, ScrollingStopsAtTheEdgeOfTheRange) {
  constexpr int32_t kMax = kMaxImageCoordinate;
  SViewInfo info;
  info.imageSize = SDimension32{kMax, kMax};
  info.scrollPos = SPoint32{kMax, 0};
  LView v(PaneInfo(1, 0, 0, 40, 40), info);
  // The image location is the scroll position negated.
  EXPECT_EQ(v.GetImageLocation(), (SPoint32{-kMax, 0}));
  v.ScrollImageBy(INT32_MAX, INT32_MIN, false);
  // A positive amount moves the image left or up. Horizontally it was already at -kMax and stays;
  // vertically the negative amount pushes it down until it stops at kMax.
  EXPECT_EQ(v.GetImageLocation(), (SPoint32{-kMax, kMax}));
  // Shown in a window, scrolled as far, it is drawn again whole.
  std::unique_ptr<LWindow> window(MakeShownWindow());
  v.PutInside(window.get());
  window->UpdatePort();
  v.ScrollImageBy(-kMax, kMax, true);
  EXPECT_EQ(v.GetImageLocation(), (SPoint32{0, 0}));
  EXPECT_TRUE(window->GetUpdateRegion().contains(QRect(0, 0, 40, 40)));
  // The view is a local and the window, declared after it, is destroyed first, so the view is
  // taken out beforehand.
  v.PutInside(nullptr);
  v.ScrollImageTo(0, 0, false);
  // Pinned scrolling reports whether anything moved: at the origin there is nothing further up or
  // left, so the result is false.
  EXPECT_FALSE(v.ScrollPinnedImageBy(INT32_MIN, INT32_MIN, false));
  EXPECT_TRUE(v.ScrollPinnedImageBy(INT32_MAX, 0, false));
  SPoint32 pos;
  v.GetScrollPosition(pos);
  // The pinned limit is the image size less the frame size, here kMax - 40, so the frame stays
  // filled.
  EXPECT_EQ(pos, (SPoint32{kMax - 40, 0}));
  EXPECT_FALSE(v.ImagePointIsInFrame(INT32_MIN, 0));
}

TEST_F(LayoutTest, ResourceFileRoundTripAndDamage) {
  LResourceStore store;
  store.Add(FourCC("PAT "), 128, {1, 2, 3, 4, 5, 6, 7, 8}, "gray");
  store.Add(FourCC("CURS"), 130, std::vector<uint8_t>(68, 0xAA));
  std::vector<uint8_t> bytes = store.WriteBytes();

  LResourceStore copy;
  copy.ReadBytes(bytes);
  ASSERT_EQ(copy.Count(), 2u);
  EXPECT_EQ(copy.Find(FourCC("PAT "), 128)->name, "gray");
  EXPECT_EQ(copy.Get(FourCC("CURS"), 130), std::vector<uint8_t>(68, 0xAA));
  EXPECT_EQ(copy.Find(FourCC("CURS"), 131), nullptr);

  LResourceStore damaged;
  damaged.Add(FourCC("keep"), 1, {9});
  // Two kinds of damage: the tail is missing, or the first byte is no longer the expected one.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 10);
  std::vector<uint8_t> notOurs = bytes;
  notOurs[0] = 'X';
  for (const auto& b : {cut, notOurs}) {
    try {
      damaged.ReadBytes(b);
      FAIL() << "no exception";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), err_BadResourceFile);
    }
    // A failed read must leave the store as it was: the 'keep' entry stays and nothing from the
    // damaged bytes is added.
    EXPECT_EQ(damaged.Count(), 1u);  // unchanged
  }
  EXPECT_THROW(damaged.ReadFile("/nonexistent/kova.rsrc"), LException);
}

TEST(Stream, BigEndianAndReadPastEnd) {
  LDataStream s;
  s.WriteInt16(-2);
  s.WriteUInt32(0x01020304);
  s.WritePString(std::string(300, 'x'));
  // -2 is stored as FF FE, so the 32-bit value takes bytes 2 to 5, with 01 first and 04 last.
  EXPECT_EQ(s.Data()[0], 0xFF);
  EXPECT_EQ(s.Data()[2], 0x01);
  EXPECT_EQ(s.Data()[5], 0x04);
  LDataStream in(s.Data());
  EXPECT_EQ(in.ReadInt16(), -2);
  EXPECT_EQ(in.ReadUInt32(), 0x01020304u);
  // One length byte limits the string to 255 characters. Reaching the end right after it shows
  // that the other 45 were never written.
  EXPECT_EQ(in.ReadPString().size(), 255u);
  EXPECT_TRUE(in.AtEnd());
  try {
    in.ReadUInt8();
    FAIL() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), err_EndOfStream);
  }
}

}  // namespace
