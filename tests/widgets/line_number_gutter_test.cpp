// The line-number gutter: its width beside the text view, the numbers and stop dots in
// the port's pixels, clicks in the stop column through the layer's queue, the marker
// dragged with the scripted mouse, scrolling by whole lines and drawing switched off. The
// editor and debug windows are stand-ins.
#include <QImage>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/mouse_cursors.h"
#include "platform/fonts.h"
#include "platform/icons.h"
#include "platform/mouse_polling.h"
#include "platform/quickdraw.h"
#include "platform/text_traits.h"
#include "widgets/controls/edits.h"
#include "widgets/text/line_number_gutter.h"

#include "layout_test_support.h"
#include "text_test_support.h"

namespace {

constexpr QRgb kGrey = 0xFFEEEEEEu, kRed = 0xFFFF0000u, kIconColour = 0xFF00FF00u;

class StandInEditor : public CGutterEditorLink {
 public:
  int32_t GetContentKind() override { return kind; }
  bool IsBreakpointSet(int line) override { return stops.count(line) != 0; }
  void ToggleBreakpoint(int line) override { toggled.push_back(line); }
  int32_t kind = 0;
  std::set<int> stops;
  std::vector<int> toggled;
};

class StandInDebugger : public CGutterDebuggerLink {
 public:
  void SetResumeLine(int32_t line) override { resume = line; }
  void SetStoppedIndicatorLine(int32_t line) override { stopped = line; }
  int32_t resume = -1, stopped = -1;
};

// A 16 x 16 'cicn' of one colour, fully masked in: the marker icon of the tests.
std::vector<uint8_t> MarkerIcon() {
  LDataStream s;
  // Pixel map: base address, row bytes (with the pixmap flag), bounds, version, packing,
  // sizes, resolutions, pixel type and size, component count and size, offsets.
  s.WriteUInt32(0);
  s.WriteUInt16(0x8000 | 16);
  s.WriteRect(MakeRect(0, 0, 16, 16));
  s.WriteUInt16(0);
  s.WriteUInt16(0);
  s.WriteUInt32(0);
  s.WriteUInt32(0x00480000);
  s.WriteUInt32(0x00480000);
  s.WriteUInt16(0);
  s.WriteUInt16(8);
  s.WriteUInt16(1);
  s.WriteUInt16(8);
  s.WriteUInt32(0);
  s.WriteUInt32(0);
  s.WriteUInt32(0);
  // Mask and one-bit image: base address, row bytes, bounds.
  for (int i = 0; i < 2; ++i) {
    s.WriteUInt32(0);
    s.WriteUInt16(2);
    s.WriteRect(MakeRect(0, 0, 16, 16));
  }
  s.WriteUInt32(0);  // icon data handle
  for (int i = 0; i < 32; ++i) s.WriteUInt8(0xFF);  // mask
  for (int i = 0; i < 32; ++i) s.WriteUInt8(0xFF);  // bitmap
  // Colour table: seed, flags, size (entries - 1), one entry.
  s.WriteUInt32(0);
  s.WriteUInt16(0);
  s.WriteUInt16(0);
  s.WriteUInt16(0);
  s.WriteUInt16(0);
  s.WriteUInt16(0xFFFF);
  s.WriteUInt16(0);
  for (int i = 0; i < 256; ++i) s.WriteUInt8(0);
  return s.Data();
}

class GutterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TheApp();
    LResourceStore::Application().Add(FourCC("cicn"), CScrollerWithLinenums::kMarkerIconID, MarkerIcon());
  }
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->Show();
    mForm->Select();
    mApp->ProcessMessages();
    gTestTicks += 600;
    mGutter = new CScrollerWithLinenums(PaneInfo(0, 10, 10, 300, 200, mForm), SViewInfo{SDimension32{300, 200}, {}});
    mText = new VRichEdit(kNoOwner);
    mText->PutInside(mGutter);
    mText->PlaceInSuperFrameAt(0, 0, false);
    mText->ResizeFrameTo(300, 200, false);
    mText->SetProperty_ScrollStyle(ssNone);
    SetFontSize(12);
    mText->mLineNumberView = mGutter;
    mGutter->mTextView = mText;
    mGutter->mEditWindow = &mEditor;
    mGutter->SetScrollingView(mText);
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  // The text's and the numbers' font: the fixed-pitch display font at a size; the line
  // height it gives.
  int SetFontSize(int size) {
    mText->Font->Name = AnsiString(FontRegistry::Name(kMonoFont).c_str());
    mText->Font->Size = size;
    return mText->GetLineHeight(-1);
  }
  void SetText(std::string const& s) {
    mText->SelectAll();
    std::vector<char> bytes(s.begin(), s.end());
    mText->InsertText(bytes.data(), int(bytes.size()), -1);
  }
  std::string Lines(int n, bool finalCR = false) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\r" : "") + std::string("line ") + std::to_string(i);
    return finalCR ? s + "\r" : s;
  }
  // Two updates: the first may move the text view, the second draws the rest.
  void Update() {
    mGutter->Refresh();
    mForm->UpdatePort();
    mForm->UpdatePort();
  }
  Rect GutterPort() {
    Rect r;
    mGutter->CalcPortFrameRect(r);
    return r;
  }
  // The text view's left edge in the gutter, from the gutter's left edge.
  int TextLeft() {
    Rect g = GutterPort(), t;
    mText->CalcPortFrameRect(t);
    return t.left - g.left;
  }
  int LabelWidth(std::string const& s) {
    StGWorldSaver saver;
    static LPort scratch(1, 1, 32);
    SetPort(&scratch);
    TextTraitsRecord traits;
    mText->Font->MakeTextTraitsRecord(traits);
    UTextTraits::SetPortTextTraits(traits);
    return TextWidth(s.data(), 0, int16_t(s.size()));
  }
  QImage Strip() {
    Rect g = GutterPort();
    return mForm->GetPort()->Image().copy(g.left, g.top, TextLeft(), g.Height());
  }
  // The box of a colour's pixels in the strip.
  QRect BoxOf(QRgb colour) {
    QImage strip = Strip();
    QRect box;
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x)
        if ((strip.pixel(x, y) | 0xFF000000u) == colour) box |= QRect(x, y, 1, 1);
    return box;
  }
  // The top of a line in the gutter's coordinates (from its top edge).
  int LineTop(int line) {
    SRect32 box;
    mText->GetCharRectangle(mText->LineToChar(line), box);
    Point p;
    mText->ImageToLocalPoint(SPoint32{box.left, box.top}, p);
    mText->LocalToPortPoint(p);
    return p.v - GutterPort().top;
  }
  // A click at a point of the gutter (from its top-left corner) through the layer's queue;
  // the mouse then follows `path` (gutter points too) while held.
  void ClickAt(int h, int v, std::vector<Point> path = {}) {
    Rect g = GutterPort();
    std::vector<Point> points;
    for (Point p : path) points.push_back(GlobalOf(mForm, g.left + p.h, g.top + p.v));
    if (!points.empty()) UMousePolling::Script(points);
    Point at = GlobalOf(mForm, g.left + h, g.top + v);
    UEventQueue::PostMouseDown(at);
    UEventQueue::PostMouseUp(points.empty() ? at : points.back());
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
    gTestTicks += 600;
  }
  static Point P(int h, int v) { return Point{int16_t(v), int16_t(h)}; }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  CScrollerWithLinenums* mGutter = nullptr;
  VRichEdit* mText = nullptr;
  StandInEditor mEditor;
  StandInDebugger mDebugger;
};

TEST_F(GutterTest, TheStripFollowsTheLineCountAndTheMarker) {
  SetText(Lines(9));
  Update();
  const int nine = TextLeft();
  EXPECT_EQ(nine, LabelWidth("[9]") + 22);
  EXPECT_EQ(mText->Width, 300 - nine);
  SetText(Lines(10));
  Update();
  const int ten = TextLeft();
  EXPECT_EQ(ten, LabelWidth("[10]") + 22);
  EXPECT_GT(ten, nine);
  EXPECT_EQ(mText->Width, 300 - ten);  // moved right and narrowed alike
  mGutter->SetDebugLine(2);
  Update();
  EXPECT_EQ(TextLeft(), ten + 16);
  mGutter->SetDebugLine(-1);
  Update();
  EXPECT_EQ(TextLeft(), ten);
}

TEST_F(GutterTest, NumbersFromZeroOrFromOneAsTheContentKindSays) {
  SetText(Lines(3));
  const int H = mText->GetLineHeight(-1);
  FontInfo metrics = mText->mStyles[size_t(mText->mTypingStyle)].metrics;
  // The label of each line as it should show: drawn alone on the grey at 8 from the left.
  auto expected = [&](std::string const& label, int line) {
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, MakeRect(0, 0, 80, H)), noErr);
    StGWorldSaver saver;
    SetGWorld(world, nullptr);
    RGBColor grey{0xEEEE, 0xEEEE, 0xEEEE};
    RGBForeColor(&grey);
    PaintRect(MakeRect(0, 0, 80, H));
    TextTraitsRecord traits;
    mText->Font->MakeTextTraitsRecord(traits);
    UTextTraits::SetPortTextTraits(traits);
    RGBColor colour = line == 2 ? RGBColor{0xFFFF, 0, 0} : RGBColor{};
    RGBForeColor(&colour);
    TextMode(srcOr);
    MoveTo(8, int16_t(metrics.ascent));
    DrawText(label.data(), 0, int16_t(label.size()));
    QImage image = world->Image().copy(0, 0, 8 + LabelWidth(label), H);
    DisposeGWorld(world);
    return image.convertToFormat(QImage::Format_RGB32);
  };
  struct Case {
    int32_t kind;
    std::vector<std::string> labels;
  } cases[] = {{0, {"[0]", "[1]", "[2]"}}, {3, {"[0]", "[1]", "[2]"}}, {5, {"1:", "2:", "3:"}}};
  mGutter->SetHighlightLine(2);  // in red
  for (Case const& c : cases) {
    mEditor.kind = c.kind;
    Update();
    QImage strip = Strip().convertToFormat(QImage::Format_RGB32);
    for (int line = 0; line < 3; ++line) {
      QImage want = expected(c.labels[size_t(line)], line);
      EXPECT_EQ(strip.copy(0, LineTop(line), want.width(), H), want) << c.kind << " line " << line;
    }
  }
}

TEST_F(GutterTest, StopDotsFollowTheLineHeight) {
  SetText(Lines(3));
  mEditor.stops = {1};
  struct Case {
    int fontSize, height, dot;
  } cases[] = {{4, 5, 3}, {9, 12, 7}};
  for (Case const& c : cases) {
    ASSERT_EQ(SetFontSize(c.fontSize), c.height);
    Update();
    QRect dot = BoxOf(kRed);
    EXPECT_EQ(dot.width(), c.dot) << c.height;
    EXPECT_EQ(dot.height(), c.dot) << c.height;
    EXPECT_GE(dot.top(), LineTop(1)) << c.height;
    EXPECT_LE(dot.bottom(), LineTop(1) + c.height) << c.height;
    EXPECT_LT(dot.right(), TextLeft()) << c.height;
  }
  // Dimmed while the gutter is disabled.
  mGutter->Disable();
  Update();
  EXPECT_TRUE(BoxOf(kRed).isEmpty());
}

TEST_F(GutterTest, ClicksInTheStopColumnToggleStopsOfTheBody) {
  SetText(Lines(3));
  Update();
  const int H = mText->GetLineHeight(-1);
  const int column = TextLeft() - 5;
  struct Case {
    int32_t kind;
    int h, line;
    std::vector<int> toggled;
  } cases[] = {
      {0, column, 0, {}},                 // the header line takes no stop
      {0, column, 1, {1}},
      {3, column, 2, {2}},
      {0, TextLeft() - 20, 1, {}},        // left of the column
      {0, column, 8, {}},                 // below the text
      {5, column, 1, {}},                 // a kind without stops
  };
  for (Case const& c : cases) {
    mEditor.kind = c.kind;
    mEditor.toggled.clear();
    ClickAt(c.h, LineTop(std::min(c.line, 2)) + (c.line > 2 ? 6 * H : H / 2));
    EXPECT_EQ(mEditor.toggled, c.toggled) << c.kind << " " << c.h << " " << c.line;
  }
  // With a current line the column is wider.
  mEditor.kind = 0;
  mGutter->SetDebugLine(2);
  Update();
  mEditor.toggled.clear();
  ClickAt(TextLeft() - 25, LineTop(1) + H / 2);
  EXPECT_EQ(mEditor.toggled, (std::vector<int>{1}));
}

TEST_F(GutterTest, TheMarkerDraggedBelowTheTextGoesAfterItsLastLine) {
  // The debug window's line spin edit.
  LDataStream spinData;
  WritePaneInfo(spinData, PaneInfo(7, 10, 215, 50, 15), false);
  WriteControlInfo(spinData, 0, 0, 0, 0, "1");
  spinData.WriteInt16(32767);
  spinData.WriteUInt8(0);
  spinData.WriteUInt8(0);
  spinData.WritePString("Line");
  spinData.SetMarker(0);
  auto* spin = new TCSpinEdit(&spinData);
  spin->Parent = static_cast<LView*>(mForm);
  mGutter->mLineSpinEdit = spin;
  mGutter->mDebugWindow = &mDebugger;
  for (bool finalCR : {false, true}) {
    SetText(finalCR ? "f\r a\r b\r" : "f\r a\r b");
    ASSERT_EQ(mText->GetLineCount(), 3);
    mGutter->SetDebugLine(1);
    Update();
    const int H = mText->GetLineHeight(-1);
    Rect frame;
    mGutter->CalcLocalFrameRect(frame);
    Rect marker = mGutter->mPCMarkerRect;
    ASSERT_EQ(marker.top, frame.top + LineTop(1) + (H - 16) / 2) << finalCR;
    EXPECT_EQ(marker.Height(), 16);
    const int h = marker.left + 8 - frame.left, v = marker.top + 8 - frame.top;
    EXPECT_EQ(Strip().pixel(h, v) | 0xFF000000u, kIconColour);
    ClickAt(h, v, {P(h, v + H), P(h, v + 10 * H)});
    EXPECT_EQ(mGutter->mDebugLine, 3) << finalCR;
    EXPECT_EQ(mDebugger.resume, 3);
    EXPECT_EQ(mDebugger.stopped, 3);
    EXPECT_EQ(std::string(spin->Text.c_str()), "3");
    // Drawn one line below the last line, where the empty line after a CR stands.
    marker = mGutter->mPCMarkerRect;
    EXPECT_EQ(marker.top, frame.top + LineTop(2) + H + (H - 16) / 2) << finalCR;
    EXPECT_EQ(Strip().pixel(h, marker.top + 8 - frame.top) | 0xFF000000u, kIconColour) << finalCR;
    EXPECT_EQ(Strip().pixel(h, v) | 0xFF000000u, kGrey) << finalCR;  // gone from line 1
    // Above line 1 it stays on line 1.
    const int v3 = marker.top + 8 - frame.top;
    ClickAt(h, v3, {P(h, 0)});
    EXPECT_EQ(mGutter->mDebugLine, 1) << finalCR;
  }
}

TEST_F(GutterTest, TheMarkerDragEndsWhenTheWindowStopsBeingActive) {
  SetText(Lines(5));
  mGutter->SetDebugLine(1);
  mGutter->mDebugWindow = &mDebugger;
  Update();
  mForm->Deactivate();
  Rect g = GutterPort();
  UMousePolling::Script({GlobalOf(mForm, g.left + 5, g.top + LineTop(4))});
  mGutter->DragProgramCounter();
  EXPECT_EQ(mGutter->mDebugLine, 1);
  EXPECT_TRUE(UMousePolling::IsScripted());  // the mouse was not followed
  EXPECT_EQ(mDebugger.resume, 1);
}

TEST_F(GutterTest, TheCursorOverTheMarker) {
  SetText(Lines(3));
  mGutter->SetDebugLine(1);
  Update();
  InitCursor();
  Rect marker = mGutter->mPCMarkerRect;
  Point over{int16_t(marker.top + 4), int16_t(marker.left + 4)};
  mGutter->LocalToPortPoint(over);
  EventRecord event;
  LResourceStore::Application().Remove(FourCC("CURS"), CScrollerWithLinenums::kMarkerCursorID);
  mGutter->AdjustMouse(over, event, nullptr);
  EXPECT_EQ(CurrentCursor().shape(), Qt::ArrowCursor);  // no cursor resource: nothing changes
  LResourceStore::Application().Add(FourCC("CURS"), CScrollerWithLinenums::kMarkerCursorID,
                                    std::vector<uint8_t>(68, 0xFF));
  mGutter->AdjustMouse(over, event, nullptr);  // tried again
  EXPECT_EQ(CurrentCursor().shape(), Qt::BitmapCursor);
}

TEST_F(GutterTest, ScrollingByLinesMovesTheNumbersAndNotWhileDrawingIsOff) {
  SetText(Lines(40));
  const int H = mText->GetLineHeight(-1);
  // One line down (typing left the end in view): the lines' baselines stay where they are
  // from here while the text scrolls by whole lines.
  mText->ScrollImageTo(0, H, true);
  Update();
  QImage before = Strip();
  mText->ScrollPinnedImageBy(0, 3 * H, true);
  QImage moved = Strip();
  EXPECT_NE(moved, before);
  EXPECT_EQ(mGutter->mLastFirstLine, 3);
  mGutter->DrawLineNumbers(true);
  EXPECT_EQ(moved, Strip());  // the moved pixels and the numbers drawn anew, as a full drawing
  mText->ScrollPinnedImageBy(0, -2 * H, true);
  QImage back = Strip();
  EXPECT_EQ(mGutter->mLastFirstLine, 1);
  mGutter->DrawLineNumbers(true);
  EXPECT_EQ(back, Strip());
  // Drawing off: the text scrolls, the gutter stays, until drawing is on again.
  EXPECT_TRUE(mText->SetRedraw(false));
  QImage held = Strip();
  mText->ScrollPinnedImageBy(0, 5 * H, true);
  EXPECT_EQ(Strip(), held);
  EXPECT_TRUE(mGutter->mRedrawPending);
  EXPECT_FALSE(mText->SetRedraw(true));
  EXPECT_FALSE(mGutter->mRedrawPending);
  QImage shown = Strip();
  EXPECT_NE(shown, held);
  mGutter->DrawLineNumbers(true);
  EXPECT_EQ(shown, Strip());
}

TEST_F(GutterTest, MadeFromALayout) {
  RegisterLineNumberClasses();
  LDataStream s;
  WritePaneInfo(s, PaneInfo(3, 0, 0, 120, 80), false);
  SViewInfo view;
  view.imageSize = SDimension32{120, 80};
  WriteViewInfo(s, view);
  WriteScrollerInfo(s, 0);
  s.SetMarker(0);
  std::unique_ptr<LPane> pane(URegistrar::CreateObject(CScrollerWithLinenums::class_ID, &s));
  auto* gutter = dynamic_cast<CScrollerWithLinenums*>(pane.get());
  ASSERT_NE(gutter, nullptr);
  EXPECT_EQ(s.GetMarker(), s.GetLength());
  EXPECT_EQ(gutter->mDebugLine, -1);
  EXPECT_EQ(gutter->mHighlightLine, -1);
  EXPECT_TRUE(gutter->mShowLineNumbers);
  EXPECT_EQ(gutter->mPCMarkerRect, (Rect{-1, -1, -1, -1}));
}

}  // namespace
