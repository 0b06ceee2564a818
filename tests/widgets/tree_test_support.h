// Shared fixture of the tree tests: a tree view in a shown form, trees built from an
// outline, and the tree read back in wide-open and shown order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/mouse_polling.h"
#include "widgets/controls/tree_view.h"

#include "form_test_support.h"

class TreeTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->Show();
    mApp->ProcessMessages();
    gTestTicks += 600;
    mTree = new TTreeView(mForm);
    mTree->Parent = static_cast<LView*>(mForm);
    mTree->Left = 10;
    mTree->Top = 10;
    mTree->OnChange = [this](TObject* sender, TTreeNode* node) {
      EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TComponent*>(mTree)));
      mChanges.push_back(node);
    };
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }

  static std::string S(AnsiString const& a) { return std::string(a.c_str(), size_t(a.Length())); }

  // Adds an outline under a parent: each entry is a text, its children follow it indented
  // by dots ("A", ".a1", "..x", ".a2", "B").
  void Build(std::initializer_list<const char*> outline) {
    std::vector<TTreeNode*> path;
    for (const char* entry : outline) {
      std::string e(entry);
      size_t level = e.find_first_not_of('.');
      path.resize(level);
      TTreeNode* parent = level == 0 ? nullptr : path.back();
      path.push_back(mTree->Items->AddChild(parent, e.substr(level).c_str()));
    }
  }
  // The first node with a text, in wide-open order.
  TTreeNode* N(std::string const& text) {
    for (TTreeNode* n = mTree->GetFirstNode(); n != nullptr; n = n->GetNext())
      if (S(n->Text) == text) return n;
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  // Every node in wide-open order, each after dots for its level.
  std::string WideOpen() {
    std::string out;
    for (TTreeNode* n = mTree->GetFirstNode(); n != nullptr; n = n->GetNext())
      out += (out.empty() ? "" : " ") + std::string(size_t(int(n->Level)), '.') + S(n->Text);
    return out;
  }
  // The texts of the rows shown.
  std::string Shown() {
    std::string out;
    TableIndexT rows, cols;
    mTree->GetTableSize(rows, cols);
    for (TableIndexT r = 1; r <= rows; ++r) {
      TTreeNode* n = mTree->GetNodeFromIndex(int(mTree->GetWideOpenIndex(r)));
      out += (out.empty() ? "" : " ") + (n != nullptr ? S(n->Text) : std::string("?"));
    }
    return out;
  }
  void Key(uint8_t c, uint16_t modifiers = 0) {
    UEventQueue::PostKey(keyDown, c, 0, modifiers);
    mApp->ProcessMessages();
  }
  // A click at a point of the tree's local coordinates, the mouse then visiting `path`
  // (local points too) while the button is held.
  void Click(Point local, uint16_t modifiers = 0, std::vector<Point> path = {}) {
    auto global = [&](Point p) {
      mTree->LocalToPortPoint(p);
      mTree->PortToGlobalPoint(p);
      return p;
    };
    std::vector<Point> points;
    for (Point p : path) points.push_back(global(p));
    if (!points.empty()) UMousePolling::Script(points);
    UEventQueue::PostMouseDown(global(local), modifiers);
    UEventQueue::PostMouseUp(points.empty() ? global(local) : points.back(), modifiers);
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
    gTestTicks += 600;  // never a double click
  }
  // The local point (dh, dv) from the top-left corner of a node's row.
  Point At(TTreeNode* node, int dh, int dv) {
    TRect r = node->DisplayRect(false);
    Rect frame;
    mTree->CalcLocalFrameRect(frame);
    return Point{int16_t(frame.top + r.top + dv), int16_t(frame.left + r.left + dh)};
  }
  // The pixels of the tree's frame as the port has them, after an update.
  QImage Pixels() {
    mForm->UpdatePort();
    Rect frame;
    mTree->CalcPortFrameRect(frame);
    return mForm->GetPort()->Image().copy(ToQRect(frame));
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  TTreeView* mTree = nullptr;
  std::vector<TTreeNode*> mChanges;
};
