// What the array editor's tests of moves, the clipboard and element editors share: a form
// with the grid host over a real task's workspace, values taken from it by name, and
// arrays compared by value (type, shape and data, items in turn).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../widgets/grid_test_support.h"
#include "core/primitives.h"
#include "editor_task_support.h"
#include "ide/editors/array_grid.h"
#include "marshal/marshal.h"

namespace kova::ide::testing {

class RecordingGridHost : public ArrayGridHost {
 public:
  using ArrayGridHost::ArrayGridHost;
  void ShowError(const std::string& text) override { messages.push_back(text); }
  void OutOfMemory(const std::string& text) override { messages.push_back("Out of memory - " + text); }
  GridUndoRecord* CreateGridUndo(int kind, long index) override {
    if (refuseUndo) return nullptr;
    return ArrayGridHost::CreateGridUndo(kind, index);
  }
  std::vector<std::string> messages;
  bool refuseUndo = false;
};

// Whether two array blocks hold the same value: type, shape and elements, items in turn
// (wherever they lie); numbers by value, whatever their type.
inline bool same_value(const uint8_t* a, const uint8_t* b) {
  auto numeric = [](const uint8_t* x) {
    return block_type(x) == ty::boolean || block_type(x) == ty::integer || block_type(x) == ty::floating;
  };
  if (block_rank(a) != block_rank(b)) return false;
  for (int k = 0; k < block_rank(a); ++k)
    if (block_axis(a, k) != block_axis(b, k)) return false;
  const uint32_t n = block_count(a);
  if (numeric(a) && numeric(b)) {
    // Numbers by value, whatever their width.
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t failed = 0;
      if (get_nth_float(i, a, &failed) != get_nth_float(i, b, &failed)) return false;
    }
    return true;
  }
  if (block_type(a) != block_type(b)) return false;
  const uint8_t *da = block_data(a), *db = block_data(b);
  switch (block_type(a)) {
    case ty::boolean:
      for (uint32_t i = 0; i < n; ++i)
        if (get_bit(da, i) != get_bit(db, i)) return false;
      return true;
    case ty::floating: return std::memcmp(da, db, 8 * size_t(n)) == 0;
    case ty::character: return std::memcmp(da, db, n) == 0;
    case ty::nested:
      for (uint32_t i = 0; i < n; ++i)
        if (!same_value(a + block_word(da, 4 * size_t(i)), b + block_word(db, 4 * size_t(i)))) return false;
      return true;
    default: return std::memcmp(da, db, 4 * size_t(n)) == 0;
  }
}

// A shown form with a tab control, the grid host over it, and a task whose workspace
// gives the values.
class HostedGrid : public FormPaneTest, protected editor_testing::workspace_task {
 protected:
  void SetUp() override {
    FormPaneTest::SetUp();
    mForm->ResizeWindowTo(520, 360);
    tabs = new TTabControl(mForm);
    tabs->Parent = mForm;
    tabs->Width = 520;
    tabs->Height = 360;
    host = new RecordingGridHost(mForm, tabs);
    host->mGridFont.Name = AnsiString("Courier");
    host->mGridFont.Size = 12;
    mApp->ProcessMessages();
  }
  void TearDown() override {
    delete host;
    delete tabs;
    FormPaneTest::TearDown();
  }
  // The workspace's value of `name`.
  const uint8_t* value(const std::string& name) {
    const array_ref ref = task.GetNameWSEntry(editor_testing::display(name).c_str());
    return ref ? space.w()->at(ref) : nullptr;
  }
  // `name`'s value taken as the working copy and shown in the grid.
  void open(const std::string& name) {
    const uint8_t* v = value(name);
    ASSERT_NE(v, nullptr) << name;
    ASSERT_TRUE(host->TakeCopy(v));
    host->mName = name;
    host->mIndexOrigin = task.GetQuadIO();
    host->SetupGrid();
  }
  // The working copy holds the value of the expression.
  ::testing::AssertionResult holds(const std::string& expression) {
    run("EXPECTED←" + expression);
    const uint8_t* v = value("EXPECTED");
    if (v == nullptr) return ::testing::AssertionFailure() << expression << " has no value";
    if (host->mWorkArray == nullptr) return ::testing::AssertionFailure() << "no working copy";
    // Items held apart are brought inside first, as the fix does.
    if (host->RebuildNest() != 0) return ::testing::AssertionFailure() << "no memory";
    if (!same_value(host->mWorkArray, v)) return ::testing::AssertionFailure() << "the copy is not " << expression;
    return ::testing::AssertionSuccess();
  }
  VArrayGrid* grid() { return host->ArrayGrid; }
  TTabControl* tabs = nullptr;
  RecordingGridHost* host = nullptr;
};

}  // namespace kova::ide::testing
