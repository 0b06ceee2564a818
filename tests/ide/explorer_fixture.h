// The workspace explorer over a real task: the application as kova-ide runs it, the
// explorer brought up from the first shell as the Options menu does, lines typed into
// the session, nodes clicked through the layer's event queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/shell/shell_services.h"
#include "ide/tools/explorer.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/tree_view.h"
#include "widgets/text/rich_edit_layer.h"

class explorer_fixture : public edit_window_fixture<TAPLEditWin> {
 protected:
  explorer_fixture() : edit_window_fixture(RegisterFunctionEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    RegisterExplorer();
  }
  void TearDown() override {
    if (TAPLExplorer* e = Explorer()) {
      answer = 7;
      e->Close();
    }
    edit_window_fixture::TearDown();
  }

  // The Options menu's command on the session window.
  TAPLExplorer* BringUp() {
    shell_services().bringUpExplorer(app.FirstShell());
    app.ProcessMessages();
    return Explorer();
  }
  TAPLExplorer* Explorer() { return app.FirstShell() ? app.FirstShell()->mExplorerWindow : nullptr; }

  // The tree, one line per node in depth-first order, indented two blanks a level.
  static std::vector<std::string> Tree(TAPLExplorer* e) {
    std::vector<std::string> out;
    for (int row = 1; row <= e->TreeViewObjects->Count(); ++row) {
      TTreeNode* n = e->TreeViewObjects->GetNodeFromIndex(row);
      out.push_back(std::string(size_t(2 * n->Level), ' ') + n->Text.c_str());
    }
    return out;
  }
  // The top-level texts.
  static std::vector<std::string> Categories(TAPLExplorer* e) {
    std::vector<std::string> out;
    for (TTreeNode* n = e->TreeViewObjects->GetFirstNode(); n; n = n->getNextSibling()) out.push_back(n->Text.c_str());
    return out;
  }
  // The node of a path of texts from the top ("Functions", "F"), or null.
  static TTreeNode* Node(TAPLExplorer* e, const std::vector<std::string>& path) {
    TTreeNode* at = nullptr;
    for (const std::string& step : path) {
      TTreeNode* n = at ? at->getFirstChild() : e->TreeViewObjects->GetFirstNode();
      while (n && step != n->Text.c_str()) n = n->getNextSibling();
      if (!n) return nullptr;
      at = n;
    }
    return at;
  }
  // Clicks a node's text as the user does (its branch opened first so that it shows).
  void Click(TAPLExplorer* e, TTreeNode* node) {
    ASSERT_NE(node, nullptr);
    e->Select();  // in front of any other window
    node->MakeVisible();
    const TRect r = node->DisplayRect(true);
    Rect frame;
    ASSERT_TRUE(e->TreeViewObjects->CalcPortFrameRect(frame));
    const int h = frame.left + r.left + 6, v = frame.top + (r.top + r.bottom) / 2;
    gTestTicks += 600;
    UEventQueue::PostMouseDown(GlobalOf(e, h, v));
    UEventQueue::PostMouseUp(GlobalOf(e, h, v));
    app.ProcessMessages();
  }
  void Click(TAPLExplorer* e, const std::vector<std::string>& path) { Click(e, Node(e, path)); }
  // Types into the text view as after a click in it.
  void TypeInText(TAPLExplorer* e, const std::string& utf8) {
    LCommander::SwitchTarget(e->Contents);
    Keys(utf8);
  }
  // UTF-8 in the display encoding.
  static std::string Display(const std::string& utf8) {
    std::string out;
    for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
    return out;
  }
  static std::string Text(TAPLExplorer* e) { return TextOf(e->Contents); }
  static std::string Status(TAPLExplorer* e) { return e->StatusHdr->Caption.c_str(); }
  // A definition from its lines (UTF-8), through ⎕FX typed in the session.
  void Define(const std::vector<std::string>& lines) {
    std::string line = "⎕FX";
    for (const std::string& l : lines) {
      std::string quoted;
      for (char c : l) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      line += " '" + quoted + "'";
    }
    Run(line);
  }
  // Lines typed one by one, each waiting for its prompt (a ∇ definition's lines too).
  void Lines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Run(l);
  }
};
