// The keymap editor: which file it edits (a delivered or built-in keymap through a copy
// it asks a name for, a user's file in place), what OK, Cancel and the close question
// save and keep, Clear, and the menu bar it holds off; and the palette's drag and drop
// onto the keys, as the user drags.
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/charset.h"
#include "ide/shell/keymaps.h"
#include "ide/tools/keymap_clear_dialog.h"
#include "ide/tools/keymap_edit_window.h"
#include "ide_test_support.h"
#include "platform/mouse_polling.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/images.h"

namespace {

namespace fs = std::filesystem;
namespace ke = kova::keymap_edit;

constexpr int kAnswerOK = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7;

std::vector<uint8_t> Bytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(std::string const& path, std::vector<uint8_t> const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> BuiltIn(bool standard) {
  const uint8_t* k = standard ? kova::default_apl_kb_table : kova::default_uni_kb_table;
  return {k, k + kova::keymap_size};
}

// The first slot of a key code in the editor's layout.
int SlotOf(TAPLKeymapEditWin* w, int code) {
  for (int s = 0; w->mLayout[s] != kova::layout_table_end; ++s)
    if (!kova::layout_is_separator(w->mLayout[s]) && kova::layout_key_code(w->mLayout[s]) == code) return s;
  return -1;
}

class KeymapEditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    PrivateSettings();
    char name[] = "/tmp/kova_keyedit_XXXXXX";
    folder = ::mkdtemp(name);
    TApplication::SetMessageBoxHandler([this](const char* text, const char* caption, int flags) {
      alerts.push_back({text, caption, flags});
      if (answers.empty()) return kAnswerOK;
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    SetStdDialogScript([this](SStdDialog& d) {
      proposed.push_back(d.fileName);
      SStdDialogReply reply;
      if (!saveAnswers.empty()) {
        const std::string a = saveAnswers.front();
        saveAnswers.erase(saveAnswers.begin());
        if (!a.empty()) {
          reply.result = 0;
          reply.files = {a};
        }
      }
      return reply;
    });
  }
  void TearDown() override {
    SetStdDialogScript(nullptr);
    RecordAlerts();
    UMousePolling::ClearScript();
    UEventQueue::sKeyModifiers = 0;
    FlushEvents(everyEvent);
    SetTickSource(nullptr);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string Path(std::string const& name) const { return folder + "/" + name; }
  std::vector<std::string> AlertTexts() const {
    std::vector<std::string> t;
    for (auto const& a : alerts) t.push_back(a.text);
    return t;
  }

  TAPLKeymapEditWin* Editor(std::string const& name, bool standard) {
    auto* w = new TAPLKeymapEditWin(nullptr);
    w->SetFileName(AnsiString(name.c_str()), standard);
    return w;
  }
  // Runs the editor; while it is up, each idle pass takes the next of the user's steps.
  bool Run(TAPLKeymapEditWin* w, std::vector<std::function<void()>> steps) {
    size_t next = 0;
    int passes = 0;
    TestIdler idler([&](int) {
      if (++passes % 2 != 0 || next >= steps.size()) return;
      steps[next++]();
    });
    const bool ok = w->Execute();
    EXPECT_EQ(next, steps.size()) << "steps left when the editor ended";
    return ok;
  }
  void Click(TForm* form, TControl* control) {
    SPoint32 where;
    SDimension16 size;
    control->GetPaneObject()->GetFrameLocation(where);
    control->GetPaneObject()->GetFrameSize(size);
    ClickAt(form, where.h + size.width / 2, where.v + size.height / 2);
  }
  // A point of a pane in global coordinates.
  static Point At(TForm* form, TControl* pane, int x, int y) {
    SPoint32 where;
    pane->GetPaneObject()->GetFrameLocation(where);
    return GlobalOf(form, where.h + x, where.v + y);
  }
  // A press at `from`, dragged to `to` and released there, with `modifiers` held.
  void Drag(Point from, Point to, uint16_t modifiers = 0) {
    const Point away{int16_t(from.v + 5), int16_t(from.h + 5)};
    UMousePolling::Script({away, to, to});
    gTestTicks += 600;
    UEventQueue::sKeyModifiers = modifiers;  // the keys held, by hand
    UEventQueue::PostMouseDown(from, modifiers);
    IdeApp()->ProcessMessages();
    UEventQueue::PostMouseUp(to, 0);
    IdeApp()->ProcessMessages();
    UEventQueue::sKeyModifiers = 0;
  }
  // The centre of a quadrant of a slot's key, in global coordinates.
  static Point Quadrant(TAPLKeymapEditWin* w, int slot, int q) {
    const kova::key_rect r = kova::key_quadrant_rect(w->mKeyRects[size_t(slot)], w->mMetrics, q);
    return At(w, w->KeyboardImage, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static Point Symbol(TAPLKeymapEditWin* w, int row) {
    const Point cell = ke::PaletteCell(w->mPalette, row);
    return At(w, w->SymbolPalette, cell.h + w->mPalette.cellWidth / 2, cell.v + w->mPalette.cellHeight / 2);
  }

  std::string folder;
  std::vector<recorded_alert> alerts;
  std::vector<int> answers;
  std::vector<std::string> saveAnswers;  // "" cancels
  std::vector<std::string> proposed;
};

class KeymapEditWinTest : public KeymapEditorFixture {};

TEST_F(KeymapEditWinTest, ADeliveredKeymapIsEditedThroughACopyItAsksANameFor) {
  // A delivered file, reached by its own name and by another path to it.
  const std::string shipped = kova::shipped_keymap_path(kova::shipped_keymaps[0]);
  ASSERT_TRUE(fs::exists(shipped)) << shipped;
  const std::string other = Path("link.mkm");
  fs::create_symlink(shipped, other);
  const std::vector<uint8_t> before = Bytes(shipped);
  for (std::string const& name : {shipped, other}) {
    SCOPED_TRACE(name);
    proposed.clear();
    alerts.clear();
    // Cancelled: nothing more is asked, nothing is written, the editor never shows.
    saveAnswers = {""};
    TAPLKeymapEditWin* w = Editor(name, true);
    EXPECT_FALSE(Run(w, {}));
    EXPECT_EQ(proposed, std::vector<std::string>{"kova_keyboard_std.mkm"});
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(Bytes(shipped), before);
    delete w;
  }
  // Named: the copy holds the delivered bytes and is what the editor edits; Cancel on
  // the fresh copy deletes it.
  saveAnswers = {Path("mine.mkm")};
  TAPLKeymapEditWin* w = Editor(shipped, false);
  std::vector<uint8_t> copied;
  std::string editing;
  EXPECT_FALSE(Run(w, {[&] {
                         copied = Bytes(Path("mine.mkm"));
                         editing = w->GetFileName().c_str();
                         EXPECT_EQ(std::string(w->GetWindowTitle()), editing);
                         Click(w, w->CancelButton);
                       }}));
  EXPECT_EQ(proposed.back(), "kova_keyboard_uni.mkm");
  EXPECT_EQ(copied, std::vector<uint8_t>(before.begin(), before.begin() + kova::keymap_size));
  EXPECT_EQ(editing, Path("mine.mkm"));
  EXPECT_FALSE(fs::exists(Path("mine.mkm")));
  EXPECT_EQ(Bytes(shipped), before);
  delete w;
}

TEST_F(KeymapEditWinTest, AnEmptyNameCopiesTheKeymapInForceAndOKUnchangedWritesNothing) {
  for (bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "standard" : "unified");
    const std::string copy = Path(standard ? "s.mkm" : "u.mkm");
    saveAnswers = {copy};
    TAPLKeymapEditWin* w = Editor("", standard);
    kova::key_chars key0{};
    EXPECT_TRUE(Run(w, {[&] {
                          key0 = w->mKeyChars[size_t(SlotOf(w, 0))];
                          Click(w, w->OKButton);
                        }}));
    EXPECT_EQ(std::string(w->GetFileName().c_str()), copy);
    // Still the raw copy: an editor's write would have made byte 5 a copy of byte 4.
    EXPECT_EQ(Bytes(copy), BuiltIn(standard));
    const uint8_t* k = standard ? kova::default_apl_kb_table : kova::default_uni_kb_table;
    EXPECT_EQ(key0.plain, kova::fontout(k[0]));
    EXPECT_EQ(key0.option, kova::fontout(k[3]));
    delete w;
  }
  EXPECT_TRUE(alerts.empty());
  // A keymap file in force is what is copied then.
  const std::string loaded = Path("loaded.mkm");
  std::vector<uint8_t> mine = BuiltIn(true);
  mine[0] = kova::fontin('Z');
  WriteBytes(loaded, mine);
  kova::settings().std_keymap = loaded;
  kova::load_keymaps();
  saveAnswers = {Path("from_loaded.mkm")};
  TAPLKeymapEditWin* w = Editor("", true);
  EXPECT_TRUE(Run(w, {[&] { Click(w, w->OKButton); }}));
  kova::settings().std_keymap.clear();
  kova::load_keymaps();
  EXPECT_EQ(Bytes(Path("from_loaded.mkm")), mine);
  delete w;
}

TEST_F(KeymapEditWinTest, TheKeyboardSheetsEntryGivesTheFileEditedOnlyAfterOK) {
  int passes = 0;
  bool cancel = false;
  TestIdler idler([&](int) {
    auto* w = dynamic_cast<TAPLKeymapEditWin*>(LWindow::FrontWindow());
    if (w == nullptr || !w->IsModal() || ++passes % 2 != 0) return;
    Click(w, cancel ? w->CancelButton : w->OKButton);
  });
  saveAnswers = {Path("c.mkm")};
  EXPECT_EQ(EditKeymapFile(nullptr, "", false), std::optional<std::string>(Path("c.mkm")));
  const std::string own = Path("own.mkm");
  WriteBytes(own, BuiltIn(true));
  cancel = true;
  EXPECT_EQ(EditKeymapFile(nullptr, own, true), std::nullopt);
  saveAnswers = {""};
  EXPECT_EQ(EditKeymapFile(nullptr, kova::shipped_keymap_path(kova::shipped_keymaps[1]), true), std::nullopt);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(KeymapEditWinTest, ACopyThatCannotBeWrittenIsReportedAndTheEditorNotShown) {
  saveAnswers = {Path("no/such/folder/k.mkm")};
  TAPLKeymapEditWin* w = Editor("", true);
  EXPECT_FALSE(Run(w, {}));
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Error creating keymap file"});
  EXPECT_FALSE(w->IsVisible());
  delete w;
}

TEST_F(KeymapEditWinTest, AUsersOwnFileIsEditedInPlaceAndAnUnreadableOneLeavesNoKeys) {
  const std::string own = Path("own.mkm");
  WriteBytes(own, BuiltIn(true));
  TAPLKeymapEditWin* w = Editor(own, true);
  EXPECT_TRUE(Run(w, {[&] { Click(w, w->OKButton); }}));
  EXPECT_TRUE(proposed.empty());
  EXPECT_EQ(std::string(w->GetFileName().c_str()), own);
  delete w;

  w = Editor(Path("missing.mkm"), true);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Error reading keymap file"});
  for (int s = 0; w->mLayout[s] != kova::layout_table_end; ++s) EXPECT_EQ(w->mKeyChars[size_t(s)], kova::key_chars{});
  delete w;
}

TEST_F(KeymapEditWinTest, TheCloseQuestionAfterChanges) {
  const std::string own = Path("own.mkm");
  const std::vector<uint8_t> original = BuiltIn(false);
  struct Case {
    const char* what;
    std::vector<int> answers;  // to the question, in turn
    bool steps2;               // Cancel is pressed twice (the first answer kept it open)
    bool written;
  } const cases[] = {
      {"No discards the changes", {kAnswerNo}, false, false},
      {"Cancel stays open", {kAnswerCancel, kAnswerNo}, true, false},
      {"Yes writes the file and ends with Cancel", {kAnswerYes}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(own, original);
    alerts.clear();
    TAPLKeymapEditWin* w = Editor(own, false);
    std::vector<std::function<void()>> steps = {[&] {
                                                  w->mKeyChars[size_t(SlotOf(w, 0))].plain = 'Q';
                                                  w->mModified = true;
                                                },
                                                [&] { Click(w, w->CancelButton); }};
    if (c.steps2) steps.push_back([&] { Click(w, w->CancelButton); });
    answers = c.answers;
    EXPECT_FALSE(Run(w, steps));
    ASSERT_EQ(alerts.size(), c.answers.size());
    EXPECT_EQ(alerts[0].caption, "KOVA Warning");
    EXPECT_EQ(alerts[0].flags, 136);
    EXPECT_EQ(alerts[0].text.rfind("Keymap file is not saved\r\n\r\n", 0), 0u);
    const std::vector<uint8_t> now = Bytes(own);
    EXPECT_EQ(now != original, c.written);
    if (c.written) {
      EXPECT_EQ(now[0], kova::fontin('Q'));
    }
    delete w;
  }
}

TEST_F(KeymapEditWinTest, ACopySavedThroughTheCloseQuestionIsKept) {
  saveAnswers = {Path("copy.mkm")};
  answers = {kAnswerYes};
  TAPLKeymapEditWin* w = Editor("", true);
  EXPECT_FALSE(Run(w, {[&] {
                         w->mKeyChars[size_t(SlotOf(w, 0))].plain = 'Q';
                         w->mModified = true;
                       },
                       [&] { Click(w, w->CancelButton); }}));
  ASSERT_TRUE(fs::exists(Path("copy.mkm")));
  EXPECT_EQ(Bytes(Path("copy.mkm"))[0], kova::fontin('Q'));
  delete w;
}

TEST_F(KeymapEditWinTest, AFailedSaveOffersTheSaveDialogAgain) {
  const std::string own = Path("own.mkm");
  WriteBytes(own, BuiltIn(true));
  TAPLKeymapEditWin* w = Editor(own, true);
  // The file's folder goes away; the first name offered is no better, the second is.
  const std::string gone = Path("gone/k.mkm");
  w->mFileName = AnsiString(gone.c_str());
  saveAnswers = {"", Path("nofolder/x.mkm"), Path("saved.mkm")};
  EXPECT_TRUE(Run(w, {[&] {
                        w->mKeyChars[size_t(SlotOf(w, 0))].plain = 'Q';
                        w->mModified = true;
                      },
                      [&] { Click(w, w->OKButton); },  // fails; the dialog is cancelled: still open
                      [&] { Click(w, w->OKButton); }}));
  const std::string writeError = "Error writing keymap file. Please choose a valid name and location.";
  EXPECT_EQ(AlertTexts(), (std::vector<std::string>{writeError, writeError, writeError}));
  EXPECT_EQ(proposed, (std::vector<std::string>{"k.mkm", "k.mkm", "x.mkm"}));
  EXPECT_EQ(std::string(w->GetFileName().c_str()), Path("saved.mkm"));
  EXPECT_EQ(Bytes(Path("saved.mkm"))[0], kova::fontin('Q'));
  EXPECT_FALSE(fs::exists(gone));
  delete w;
}

TEST_F(KeymapEditWinTest, ClearAllEmptiesEveryPositionOfEveryKeyWideKeysToo) {
  const std::string own = Path("own.mkm");
  WriteBytes(own, BuiltIn(true));
  TAPLKeymapEditWin* w = Editor(own, true);
  answers = {kAnswerOK};  // to "Symbols will be cleared ..."
  EXPECT_TRUE(Run(w, {[&] { Click(w, w->ClearButton); },
                      [&] {
                        auto* d = dynamic_cast<TAPLKeymapClearDialog*>(LWindow::FrontWindow());
                        ASSERT_NE(d, nullptr);
                        Click(d, d->CheckBoxClearAll);
                        Click(d, d->GetOKButton());
                      },
                      [&] { Click(w, w->OKButton); }}));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Symbols will be cleared from the selected positions\r\nof ALL keys.\r\n\r\nContinue?");
  EXPECT_EQ(alerts[0].flags, 130);
  EXPECT_EQ(Bytes(own), std::vector<uint8_t>(kova::keymap_size, 0));
  delete w;
}

TEST_F(KeymapEditWinTest, ClearOnlyTheCheckedPositions) {
  const std::string own = Path("own.mkm");
  WriteBytes(own, BuiltIn(true));
  TAPLKeymapEditWin* w = Editor(own, true);
  answers = {kAnswerOK};
  EXPECT_TRUE(Run(w, {[&] { Click(w, w->ClearButton); },
                      [&] {
                        auto* d = dynamic_cast<TAPLKeymapClearDialog*>(LWindow::FrontWindow());
                        ASSERT_NE(d, nullptr);
                        Click(d, d->CheckBoxOption);
                        Click(d, d->GetOKButton());
                      },
                      [&] { Click(w, w->OKButton); }}));
  const std::vector<uint8_t> now = Bytes(own);
  const std::vector<uint8_t> was = BuiltIn(true);
  EXPECT_EQ(now[kova::keymap_option], 0);                      // key 0's Option
  EXPECT_EQ(now[kova::keymap_plain], was[kova::keymap_plain]);  // its plain symbol stays
  EXPECT_EQ(now[36 * 6 + kova::keymap_option], 0);             // Return
  delete w;
}

TEST_F(KeymapEditWinTest, EveryMenuCommandIsDisabled) {
  TAPLKeymapEditWin* w = Editor("", true);
  for (CommandT command : {CommandT(13100), CommandT(13400), CommandT(13500), CommandT(13603), CommandT(cmd_Copy)}) {
    SCOPED_TRACE(command);
    bool enabled = true, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    w->FindCommandStatus(command, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(w->ObeyCommand(command));
  }
  EXPECT_EQ(w->mFontSize, TAPLKeymapEditWin::kEditorFontSize);
  delete w;
}

// --- The palette and drag and drop ----------------------------------------------------------

class KeymapPaletteTest : public KeymapEditorFixture {
 protected:
  void SetUp() override {
    KeymapEditorFixture::SetUp();
    own = Path("own.mkm");
    WriteBytes(own, BuiltIn(true));
    w = Editor(own, true);
    w->Show();
    w->Select();
    IdeApp()->ProcessMessages();
  }
  void TearDown() override {
    delete w;
    KeymapEditorFixture::TearDown();
  }
  kova::key_chars& Key(int code) { return w->mKeyChars[size_t(SlotOf(w, code))]; }
  uint8_t Shown(int row) const { return kova::fontout(uint8_t(kova::apl_symbols[size_t(row)].code)); }
  std::string own;
  TAPLKeymapEditWin* w = nullptr;
};

TEST_F(KeymapPaletteTest, TheGridAndTheSymbolUnderAPoint) {
  const ke::PaletteGeometry g = ke::PaletteGeometryFor(7, 11);
  EXPECT_EQ(g.cellWidth, 17);
  EXPECT_EQ(g.cellHeight, 19);
  EXPECT_EQ(g.Width(), 425);
  EXPECT_EQ(g.Height(), 171);
  struct Case {
    int x, y, symbol;
  } const cases[] = {{0, 0, 0},     {16, 18, 0},    {17, 0, 1},      {424, 0, 24},    {425, 0, -1},
                     {0, 19, 25},   {5 * 17, 8 * 19, 205}, {6 * 17, 8 * 19, -1}, {-1, 0, -1}, {0, 171, -1}};
  for (const Case& c : cases) EXPECT_EQ(ke::PaletteSymbolAt(g, c.x, c.y), c.symbol) << c.x << "," << c.y;
  // The editor's palette is the grid of its font, and the picture lies below it.
  EXPECT_EQ(int32_t(w->SymbolPalette->Width), 25 * w->mPalette.cellWidth);
  EXPECT_EQ(int32_t(w->SymbolPalette->Height), 9 * w->mPalette.cellHeight);
  EXPECT_GE(int32_t(w->KeyboardImage->Top), int32_t(w->SymbolPalette->Top) + int32_t(w->SymbolPalette->Height));
}

TEST_F(KeymapPaletteTest, ADropSetsThePositionOfItsQuadrant) {
  const int row = 40;
  struct Case {
    int quadrant;
    uint8_t kova::key_chars::*position;
  } const cases[] = {{kova::quadrant_option_shift, &kova::key_chars::option_shift},
                     {kova::quadrant_plain, &kova::key_chars::plain},
                     {kova::quadrant_shift, &kova::key_chars::shift},
                     {kova::quadrant_option, &kova::key_chars::option}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quadrant);
    const int slot = SlotOf(w, 1);  // S
    const kova::key_chars before = w->mKeyChars[size_t(slot)];
    Drag(Symbol(w, row), Quadrant(w, slot, c.quadrant));
    kova::key_chars expected = before;
    expected.*c.position = Shown(row);
    EXPECT_EQ(w->mKeyChars[size_t(slot)], expected);
    EXPECT_TRUE(w->mModified);
    EXPECT_TRUE(ke::OnKeyboard(w->mSymbolKeys, uint8_t(kova::apl_symbols[row].code)));
    // The selection and the drop target end with the drag.
    EXPECT_EQ(w->mSelectedSymbol, -1);
    EXPECT_EQ(w->mDropTargetSlot, -1);
  }
  // Saved, the position is the file's.
  Click(w, w->OKButton);
  EXPECT_EQ(Bytes(own)[1 * 6 + kova::keymap_option], kova::fontin(Shown(row)));
}

TEST_F(KeymapPaletteTest, KeyToKeyMovesAndWithControlSwaps) {
  const int a = SlotOf(w, 0), b = SlotOf(w, 11);
  const kova::key_chars ka = w->mKeyChars[size_t(a)], kb = w->mKeyChars[size_t(b)];
  ASSERT_NE(ka.option, 0);
  ASSERT_NE(kb.plain, 0);
  // Option of A onto the plain position of B: A's is empty, B's is the symbol.
  Drag(Quadrant(w, a, kova::quadrant_option), Quadrant(w, b, kova::quadrant_plain));
  EXPECT_EQ(w->mKeyChars[size_t(a)].option, 0);
  EXPECT_EQ(w->mKeyChars[size_t(b)].plain, ka.option);
  EXPECT_EQ(w->mDragSourceSlot, -1);
  // With Control, the two change places.
  Drag(Quadrant(w, b, kova::quadrant_plain), Quadrant(w, a, kova::quadrant_shift), controlKey);
  EXPECT_EQ(w->mKeyChars[size_t(a)].shift, ka.option);
  EXPECT_EQ(w->mKeyChars[size_t(b)].plain, ka.shift);
  // Onto itself: nothing changes.
  const kova::key_chars now = w->mKeyChars[size_t(a)];
  Drag(Quadrant(w, a, kova::quadrant_shift), Quadrant(w, a, kova::quadrant_shift));
  EXPECT_EQ(w->mKeyChars[size_t(a)], now);
}

TEST_F(KeymapPaletteTest, WideKeysAndTheBottomRowRefuseDrops) {
  const kova::key_chars before[] = {Key(36), Key(48), Key(51), Key(57), Key(56), Key(49), Key(55), Key(58), Key(59)};
  int n = 0;
  for (int code : {36, 48, 51, 57, 56, 49, 55, 58, 59}) {
    SCOPED_TRACE(code);
    for (int slot = 0; w->mLayout[slot] != kova::layout_table_end; ++slot) {
      if (kova::layout_is_separator(w->mLayout[slot]) || kova::layout_key_code(w->mLayout[slot]) != code) continue;
      Drag(Symbol(w, 40), Quadrant(w, slot, kova::quadrant_plain));
      EXPECT_EQ(w->mKeyChars[size_t(slot)], before[n]);
    }
    ++n;
  }
  EXPECT_FALSE(w->mModified);
}

TEST_F(KeymapPaletteTest, TheLastEntryPlacesABlankThatIsNotIndexed) {
  const int slot = SlotOf(w, 0);
  const uint8_t was = w->mKeyChars[size_t(slot)].plain;
  Drag(Symbol(w, ke::kBlankSymbolRow), Quadrant(w, slot, kova::quadrant_plain));
  EXPECT_EQ(w->mKeyChars[size_t(slot)].plain, kova::fontout(' '));
  EXPECT_EQ(w->mSymbolKeys[' '][0], -1);
  // What the key typed before is now on the keyboard only where else it is.
  for (int32_t s : w->mSymbolKeys[kova::fontin(was)]) EXPECT_NE(s, slot);
  // Pressing on a blank starts no drag.
  Drag(Quadrant(w, slot, kova::quadrant_plain), Quadrant(w, SlotOf(w, 1), kova::quadrant_plain));
  EXPECT_EQ(w->mKeyChars[size_t(slot)].plain, kova::fontout(' '));
}

TEST_F(KeymapPaletteTest, ASymbolOnFiveKeysIsIndexedOnTheFirstFour) {
  const int row = 40;
  const uint8_t code = uint8_t(kova::apl_symbols[row].code);
  std::vector<int> fiveKeys;
  for (int key : {0, 1, 2, 3, 5}) fiveKeys.push_back(SlotOf(w, key));
  for (int slot : fiveKeys) Drag(Symbol(w, row), Quadrant(w, slot, kova::quadrant_option_shift));
  EXPECT_TRUE(ke::OnKeyboard(w->mSymbolKeys, code));
  EXPECT_EQ(std::vector<int32_t>(w->mSymbolKeys[code].begin(), w->mSymbolKeys[code].end()),
            std::vector<int32_t>(fiveKeys.begin(), fiveKeys.begin() + 4));
  // The palette shows it blue.
  auto image = [&] {
    w->RedrawKeyboardImage();
    w->RedrawSymbolPalette();
    w->UpdatePort();
    return w->GetPort()->Image();
  };
  QImage shown = image();
  SPoint32 palette;
  w->SymbolPalette->GetPaneObject()->GetFrameLocation(palette);
  const Point cell = ke::PaletteCell(w->mPalette, row);
  bool blue = false;
  for (int y = 1; y < w->mPalette.cellHeight; ++y)
    for (int x = 1; x < w->mPalette.cellWidth; ++x)
      blue |= (shown.pixel(int(palette.h + cell.h + x), int(palette.v + cell.v + y)) & 0xFFFFFF) == 0x0000FF;
  EXPECT_TRUE(blue);
  // Selected, as while it is dragged from the palette: the first four keys are outlined,
  // the fifth is not.
  w->mSelectedSymbol = row;
  shown = image();
  SPoint32 picture;
  w->KeyboardImage->GetPaneObject()->GetFrameLocation(picture);
  for (size_t k = 0; k < fiveKeys.size(); ++k) {
    SCOPED_TRACE(k);
    const kova::key_rect& r = w->mKeyRects[size_t(fiveKeys[k])];
    // Two pixels in from the left edge, half way down: inside a 3-pixel outline.
    const QRgb p = shown.pixel(int(picture.h + r.left + 2), int(picture.v + (r.top + r.bottom) / 2)) & 0xFFFFFF;
    EXPECT_EQ(p, k < 4 ? 0x808080u : 0xFFFFFFu);
  }
}

TEST_F(KeymapPaletteTest, APressThatStartsNoDragLeavesNoSourceBehind) {
  // A user's file with a character the palette does not hold on key 0's Option position.
  std::vector<uint8_t> bytes = BuiltIn(true);
  bytes[kova::keymap_option] = 0x0D;
  WriteBytes(own, bytes);
  w->SetFileName(AnsiString(own.c_str()), true);
  const uint8_t odd = Key(0).option;
  ASSERT_NE(odd, 0);
  Drag(Quadrant(w, SlotOf(w, 0), kova::quadrant_option), Quadrant(w, SlotOf(w, 1), kova::quadrant_option));
  EXPECT_FALSE(w->mModified);
  // The next drag, from the palette, takes nothing from key 0.
  Drag(Symbol(w, 40), Quadrant(w, SlotOf(w, 1), kova::quadrant_plain));
  EXPECT_EQ(Key(1).plain, Shown(40));
  EXPECT_EQ(Key(0).option, odd);
}

}  // namespace
