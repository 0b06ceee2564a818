// Fonts and their owners, text traits sets, and the control panes' values and fonts.
#include "control_test_support.h"
#include "platform/fonts.h"
#include "platform/resources.h"

namespace {

// Checks fonts by what they store and by what they report. The owner below turns each notification
// into one letter of a string, so a test sees which notices came, how many and in what order.
// Tests change its font through the properties, then read the stored style record back. Later ones
// carry a style from a resource into a font and from a font into a control pane, whose value
// changes are recorded by a listener.
class Owner : public CFontOwner {
 public:
  void FontChanged() override { log += "F"; }
  void FontColourChanged() override { log += "C"; }
  void FontSizeChanged() override { log += "S"; }
  void FontStyleChanged() override { log += "Y"; }
  TFont& Font() { return mFont; }
  std::string log;
};

TEST(FontTest, ANewFontIsTheSystemFontWithTheControlFlags) {
  TFont f;
  EXPECT_EQ(f.GetFontStyle()->flags, 111);
  EXPECT_EQ(f.GetFontStyle()->font, systemFont);
  EXPECT_GT(AnsiString(f.Name).Length(), 0);
  EXPECT_EQ(f.GetFontStyle()->backColor, RGBColor{});
  EXPECT_EQ(f.Angle, 0);
  EXPECT_EQ(TColor(f.Color), 0u);  // black
}

TEST(FontTest, SettersNotifyOnlyChanges) {
  Owner o;
  TFont& f = o.Font();
  int size = f.Size;  // measured once (the stored size is 0)
  EXPECT_GT(size, 0);
  EXPECT_EQ(o.log, "");
  // Writing back what the font already holds must leave the log empty. The size counts as
  // unchanged because reading it above replaced the stored 0.
  f.Size = size;
  f.Style = 0;
  f.Color = 0;
  EXPECT_EQ(o.log, "");
  f.Size = 14;
  f.Style = bold | italic;
  f.Color = 0x0000FF;
  EXPECT_EQ(o.log, "SYC");
  // The low byte of a colour value is red, and each 8-bit part widens to 16 bits: 0x0000FF gives
  // red 0xFF, stored as 0xFFFF.
  EXPECT_EQ(f.GetFontStyle()->foreColor, (RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(int(f.Style), bold | italic);

  o.log.clear();
  // A negative height loses its sign, and the assignment itself yields the resulting 12. Height
  // and Size share one value, so setting 12 again adds no second "S".
  EXPECT_EQ(f.Height = -12, 12);
  EXPECT_EQ(int(f.Size), 12);
  EXPECT_EQ(int(f.Height), 12);
  f.Height = 12;
  EXPECT_EQ(o.log, "S");
}

TEST(FontTest, ADefaultSizeIsTheLineHeightOfTheFamilyAndIsKept) {
  TFont f;
  ASSERT_EQ(f.GetFontStyle()->size, 0);
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, MakeRect(0, 0, 4, 4)), noErr);
  SetGWorld(world, nullptr);
  TextFont(systemFont);
  TextSize(0);
  FontInfo info;
  GetFontInfo(&info);
  // Set only after the expected height is measured. The font must switch the port to its own
  // family and size to measure, and the larger height read afterwards shows that it put 30 back.
  TextSize(30);  // the port's state is left as it was
  int expected = info.ascent + info.descent + info.leading;
  EXPECT_EQ(int(f.Size), expected);
  EXPECT_EQ(f.GetFontStyle()->size, expected);
  GetFontInfo(&info);
  EXPECT_GT(info.ascent + info.descent, expected);  // still size 30
  // The world may not stay current once it is disposed, and the next font needs to find no port at
  // all.
  SetGWorld(nullptr, nullptr);
  DisposeGWorld(world);
  // Without a port the font measures in a scratch world of its own.
  TFont g;
  EXPECT_EQ(int(g.Size), expected);
}

TEST(FontTest, NamesOnlyChangeToKnownFamilies) {
  Owner o;
  TFont& f = o.Font();
  AnsiString before = f.Name;
  int16_t number = f.GetFontStyle()->font;
  // An unknown family is refused as a whole: name, number and log all stay as they were.
  f.Name = AnsiString("No Such Family Anywhere");
  EXPECT_EQ(AnsiString(f.Name), before);
  EXPECT_EQ(f.GetFontStyle()->font, number);
  EXPECT_EQ(o.log, "");
  f.Name = AnsiString("KOVA Mac");
  EXPECT_STREQ(f.Name.c_str(), "KOVA Mac");
  EXPECT_EQ(f.GetFontStyle()->font, 2000);
  EXPECT_EQ(o.log, "F");
  f.Name = AnsiString("KOVA Mac");
  EXPECT_EQ(o.log, "F");
}

TEST(FontTest, AssignCopiesAndNotifiesOnlyADifference) {
  Owner o;
  TFont& f = o.Font();
  f.Assign(&f);
  // The copy is built without an owner, so its later changes add nothing to the log; only
  // assigning it back to the owned font does.
  TFont copy(nullptr, &f);
  f.Assign(&copy);
  o.Font() = copy;
  EXPECT_EQ(o.log, "");
  copy.Angle = 900;  // the angle counts
  f.Assign(&copy);
  EXPECT_EQ(o.log, "F");
  EXPECT_EQ(f.Angle, 900);
  copy.Size = 20;
  copy.Name = AnsiString("KOVA Upright");
  // Size and name both differ here, yet one assignment sends a single "F" and no "S".
  o.SetProperty_Font(copy);
  EXPECT_EQ(o.log, "FF");
  EXPECT_EQ(int(f.Size), 20);
  EXPECT_STREQ(f.Name.c_str(), "KOVA Upright");

  TextTraitsRecord r;
  f.MakeTextTraitsRecord(r);
  EXPECT_EQ(r.size, 20);
  EXPECT_EQ(r.fontNumber, 2003);
  EXPECT_EQ(r.fontName, "KOVA Upright");
}

// Stands in for a text selection with a fixed style: the values below are the ones the assignment
// test expects to find in the font.
class AttributesAtSelection : public TTextAttributes {
 public:
  void GetSelectionEndStyle(int16_t& font, int16_t& size, int16_t& style,
                            RGBColor& colour) const override {
    font = 2001;
    size = 10;
    style = underline;
    colour = RGBColor{0, 0xFFFF, 0};
  }
};

TEST(FontTest, AssignFromTextAttributesTakesTheirCharacterStyle) {
  Owner o;
  TFont& f = o.Font();
  // Text attributes carry no angle, so the 450 set here must be back at 0 after the assignment.
  f.Angle = 450;
  AttributesAtSelection a;
  f.Assign(&a);
  EXPECT_EQ(o.log, "F");
  EXPECT_EQ(f.GetFontStyle()->font, 2001);
  EXPECT_EQ(int(f.Size), 10);
  EXPECT_EQ(int(f.Style), underline);
  EXPECT_EQ(TColor(f.Color), 0x00FF00u);
  EXPECT_EQ(f.GetFontStyle()->mode, 0);
  EXPECT_EQ(f.GetFontStyle()->flags, 111);
  EXPECT_STREQ(f.Name.c_str(), "KOVA Bitmapped");
  EXPECT_EQ(f.Angle, 0);
}

TEST(FontTest, TextTraitsComeFromTheirResourcesOrTheSystemFont) {
  TextTraitsRecord in;
  in.size = 14;
  in.style = bold;
  in.justification = 1;
  in.mode = srcCopy;
  in.color = RGBColor{0x1111, 0x2222, 0x3333};
  in.fontNumber = 999;  // the name decides
  in.fontName = "KOVA Mac Unicode";
  // The stored number 999 does not survive loading: the name is looked up and gives 2002.
  LResourceStore::Application().Add(ResType_TextTraits, 130, UTextTraits::MakeTextTraitsResource(in));
  LResourceStore::Application().Add(ResType_TextTraits, 131, {0, 12, 0});  // cut short

  TextTraitsRecord out;
  UTextTraits::LoadTextTraits(out, 130);
  EXPECT_EQ(out.size, 14);
  EXPECT_EQ(out.style, bold);
  EXPECT_EQ(out.justification, 1);
  EXPECT_EQ(out.mode, srcCopy);
  EXPECT_EQ(out.color, in.color);
  EXPECT_EQ(out.fontNumber, 2002);
  // The record still holds the values of 130 at this point, so equality with a default record
  // shows that a damaged resource resets it instead of leaving old values behind.
  UTextTraits::LoadTextTraits(out, 131);
  EXPECT_EQ(out, TextTraitsRecord{});
  UTextTraits::LoadTextTraits(out, 555);
  EXPECT_EQ(out, TextTraitsRecord{});

  Owner o;
  o.Font().SetFontRecord(130, true);
  EXPECT_EQ(o.log, "F");
  EXPECT_EQ(int(o.Font().Size), 14);
  EXPECT_STREQ(o.Font().Name.c_str(), "KOVA Mac Unicode");
  EXPECT_EQ(o.Font().GetFontStyle()->just, 1);
  // The store belongs to the application and outlives the test, so both entries are taken out
  // again.
  LResourceStore::Application().Remove(ResType_TextTraits, 130);
  LResourceStore::Application().Remove(ResType_TextTraits, 131);
}

// Keeps messages and values in step, one of each per call. The parameter is read as a pointer to a
// 32-bit value, so it may listen only to senders that pass one.
class ValueListener : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    messages.push_back(message);
    values.push_back(*static_cast<int32_t*>(param));
  }
  std::vector<MessageT> messages;
  std::vector<int32_t> values;
};

// The starting value 50 is pinned to the maximum 10. Then -3 becomes 0, 15 fits under the raised
// maximum 20, and lowering the maximum to 5 pulls the value down to 5. The minimum 8 would cross
// that maximum, so the value stays 5 without a message: three messages in all.
TEST(FontTest, ControlPanesPinTheirValueAndTakeAFontStyle) {
  LControlPane pane(PaneInfo(1, 0, 0, 50, 20), SControlInfo{1234, 50, 0, 10}, "Title");
  EXPECT_EQ(pane.GetValue(), 10);  // pinned at creation
  ValueListener listener;
  pane.AddListener(&listener);
  pane.SetValue(-3);
  pane.SetValue(0);  // unchanged: no message
  pane.SetMaxValue(20);
  pane.SetValue(15);
  pane.SetMaxValue(5);  // the value follows
  pane.SetMinValue(8);  // crossed: the maximum wins
  EXPECT_EQ(listener.messages, (std::vector<MessageT>{1234, 1234, 1234}));
  EXPECT_EQ(listener.values, (std::vector<int32_t>{0, 15, 5}));
  EXPECT_EQ(pane.GetValue(), 5);

  Owner o;
  o.Font().Size = 18;
  o.Font().Style = bold;
  pane.SetFontStyle(*o.Font().GetFontStyle());
  TextTraitsRecord r = pane.GetEffectiveTextTraits();
  EXPECT_EQ(r.size, 18);
  EXPECT_EQ(r.style, bold);
  EXPECT_EQ(r.mode, o.Font().GetFontStyle()->mode);
  // A descriptor holds at most 255 characters; of these 300 the rest is dropped.
  pane.SetDescriptor(std::string(300, 'z'));
  EXPECT_EQ(pane.GetDescriptor().size(), 255u);
}

}  // namespace
