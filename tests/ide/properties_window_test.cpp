// The properties window in the application as kova-ide runs it: the description of a
// name of each kind the task gives, its place beside the mouse and inside the screen,
// and its closing on any key or click with the focus back at the window that opened it.
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "words_test_support.h"

namespace {

class PropertiesWindow : public words_fixture {
 protected:
  // A window opened from the session for `name` of the pop-up's kind `kind`.
  TAPLPropertiesWindow* Open(const std::string& utf8, int kind, int x = 40, int y = 40) {
    const std::string name = Display(utf8);
    kova::apl_task* task = app.FirstTask();
    std::string internal;
    for (char c : name) internal += char(kova::fontin(uint8_t(c)));
    const kova::symbol_ref entry = task->FindSymbol(reinterpret_cast<const uint8_t*>(internal.data()), internal.size());
    auto* w = new TAPLPropertiesWindow(app.SessionWindow());
    w->Setup(name.c_str(), entry, kind, x, y);
    return w;
  }
  std::string Described(const std::string& utf8, int kind) {
    TAPLPropertiesWindow* w = Open(utf8, kind);
    std::string text = Utf8(TextOf(w->Contents));
    delete w;
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.replace(at, 1, "\n");
    return text;
  }
};

TEST_F(PropertiesWindow, DescribesEachKindOfName) {
  Type("⎕FX 'R←A PLUS B;T' '⍝ Adds two numbers' '⍝' '⍝ three' '⍝ four' '⍝ five' '⍝ six' '⍝ seven' '⍝ eight' "
       "'R←A+B'");
  Type("∇G");
  Type("2");
  Type("⍫");
  Type("⎕NA 'I4 libc.so.6|abs I4'");
  Type("V←2 3⍴⍳6");
  // Eight comment lines: five count, the empty one among them shows nothing.
  const std::string plus = Described("PLUS", 2);
  EXPECT_EQ(plus.rfind("R←A PLUS B  Dyadic function\nAdds two numbers\nthree\nfour\nfive\nLast saved ", 0), 0u)
      << plus;
  EXPECT_EQ(plus.find("six"), std::string::npos);
  EXPECT_EQ(Described("G", 0), "G Locked Niladic function");
  const std::string external = Described("abs", 1);
  EXPECT_EQ(external.rfind("abs External Monadic function\n", 0), 0u) << external;
  EXPECT_NE(external.find("abs"), external.rfind("abs")) << "the descriptor names the function: " << external;
  EXPECT_EQ(Described("V", 3).rfind("V Variable: ", 0), 0u);
  EXPECT_EQ(Described("NEW", 15), "NEW Undefined");
  EXPECT_EQ(Described("L1", 4), "L1 Label");
  EXPECT_EQ(Described("⎕XYZ", 9), "⎕XYZ System function");
  EXPECT_EQ(Described("C.M", 11), "C.M  Class member");
  EXPECT_EQ(Described("Q", 40), "Q Unknown type");

  // The name is blue, the kind dark red.
  TAPLPropertiesWindow* w = Open("G", 0);
  EXPECT_EQ(w->Contents->GetTextColour(0), properties_colour::name);
  EXPECT_EQ(w->Contents->GetTextColour(3), properties_colour::kind);
  delete w;
}

TEST_F(PropertiesWindow, AClassListsItsMembersOnLinesCutAfterEightyCharacters) {
  std::string line = "⎕FX 'Shape {' 'Size←1'";
  for (int i = 0; i < 8; ++i) {
    const std::string method = "LongMethodName" + std::to_string(i);
    line += " '∇R←" + method + "' 'R←Size' '∇'";
  }
  Type(line + " '}'");
  const std::string text = Described("Shape", 16);
  EXPECT_NE(text.find("  Class definition"), std::string::npos) << text;
  // Sixteen characters a name: the sixth takes the line beyond 80.
  std::string methods = "\nPublic Methods:       LongMethodName0";
  for (int i = 1; i < 6; ++i) methods += ",LongMethodName" + std::to_string(i);
  EXPECT_NE(text.find(methods + "...\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPublic Properties:    Size"), std::string::npos) << text;
  EXPECT_EQ(text.find("Inherited"), std::string::npos) << text;
}

TEST_F(PropertiesWindow, NearTheScreensCornerItEndsInsideIt) {
  const Rect screen = LWindow::ScreenClientRect();
  TAPLPropertiesWindow* w = Open("NEW", 15, screen.right - 5, screen.bottom - 5);
  EXPECT_EQ(int(w->Left), screen.right - int(w->Width) - 20);
  EXPECT_EQ(int(w->Top), screen.bottom - int(w->Height) - 20);
  delete w;
  w = Open("NEW", 15, 60, 70);
  EXPECT_EQ(int(w->Left), 60);
  EXPECT_EQ(int(w->Top), 70);
  delete w;
}

TEST_F(PropertiesWindow, AnyKeyOrClickClosesItAndTheOpenerHasTheFocus) {
  TAPLShellText* session = app.SessionWindow();
  for (bool click : {false, true}) {
    TAPLPropertiesWindow* w = Open("NEW", 15);
    const uint64_t generation = w->GetGeneration();
    w->Show();
    w->Select();
    app.ProcessMessages();
    ASSERT_TRUE(TForm::FormIsLive(generation));
    if (click) ClickAt(w, 10, 10);
    else PostKeys("x");
    app.ProcessMessages();
    EXPECT_FALSE(TForm::FormIsLive(generation)) << (click ? "click" : "key");
    EXPECT_TRUE(session->IsActive()) << (click ? "click" : "key");
  }
}

}  // namespace
