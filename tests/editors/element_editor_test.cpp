// The element editor's result written back into the array editor's copy: a number into a
// numeric copy through the numeric store, widening it; anything else turning a numeric or
// object-reference copy nested first; an item of a nested copy replaced; each one undo
// step. The element each kind of copy hands to the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array_blocks.h"
#include "ide/editors/element_editor.h"

namespace kova::ide {
namespace {

class ElementEditor : public testing::HostedGrid {};

TEST_F(ElementEditor, AChangedElementIsStoredAndUndoneInOneStep) {
  struct store_case {
    const char* copy;
    long index;
    const char* element;
    const char* after;
    const char* type;
  };
  const store_case cases[] = {
      {"2 2⍴1 2 3 4", 1, "2.5", "2 2⍴1 2.5 3 4", "Numeric"},
      {"1 0 1", 0, "7", "7 0 1", "Numeric"},
      {"1 2 3", 2, "4 5", "1 2 (4 5)", "Nested/Mixed"},
      {"'ab' (1 2)", 1, "'xyz' 'longer than before'", "'ab' ('xyz' 'longer than before')", "Nested/Mixed"},
      {"'ab' (1 2)", 0, "'a'", "'a' (1 2)", "Nested/Mixed"},
  };
  for (const store_case& c : cases) {
    SCOPED_TRACE(std::string(c.copy) + " [" + std::to_string(c.index) + "] ← " + c.element);
    run(std::string("W←") + c.copy);
    run(std::string("E←") + c.element);
    open("W");
    bool nested = false;
    EXPECT_EQ(StoreChangedElement(*host, c.index, value("E"), nested), 0);
    EXPECT_EQ(nested, std::string(c.type) == "Nested/Mixed" && block_type(value("W")) != ty::nested);
    EXPECT_EQ(host->TypeText(), c.type);
    EXPECT_TRUE(host->mArrayModified);
    EXPECT_TRUE(holds(c.after));
    host->EditUndoItemClick();
    EXPECT_FALSE(host->CanUndo());
    EXPECT_TRUE(holds(c.copy));
  }
}

TEST_F(ElementEditor, EachKindOfCopyHandsOverItsElement) {
  run("W←2.5 3.5");
  open("W");
  std::vector<uint8_t> element;
  ASSERT_TRUE(ElementBlock(*host, 1, element));
  EXPECT_TRUE(testing::same_value(element.data(), (run("E←3.5"), value("E"))));
  run("W←'ab' (2 2⍴⍳4)");
  open("W");
  ASSERT_TRUE(ElementBlock(*host, 1, element));
  EXPECT_TRUE(testing::same_value(element.data(), (run("E←2 2⍴⍳4"), value("E"))));
  EXPECT_EQ(InstanceReferenceAt(*host, 1), 0u);
  // A reference element is an object-reference scalar; a number into it nests the copy.
  std::vector<uint8_t> refs(24);
  set_block_word(refs.data(), blk::length, 24);
  refs[blk::type] = ty::object_ref;
  refs[blk::rank4] = 4;
  set_block_word(refs.data(), blk::shape, 2);
  set_block_word(refs.data(), 16, 5);
  set_block_word(refs.data(), 20, 6);
  ASSERT_TRUE(host->TakeCopy(refs.data()));
  ASSERT_TRUE(ElementBlock(*host, 1, element));
  EXPECT_EQ(block_type(element.data()), ty::object_ref);
  EXPECT_EQ(block_rank(element.data()), 0);
  EXPECT_EQ(InstanceReferenceAt(*host, 1), 6u);
  bool nested = false;
  ASSERT_EQ(StoreChangedElement(*host, 0, (run("E←9"), value("E")), nested), 0);
  EXPECT_TRUE(nested);
  EXPECT_EQ(host->TypeText(), "Nested/Mixed");
  EXPECT_TRUE(testing::same_value(host->ItemAt(0), value("E")));
  EXPECT_EQ(InstanceReferenceAt(*host, 1), 6u);
  // A simple scalar hands over nothing to edit: the button does not open.
  run("W←5");
  open("W");
  EXPECT_FALSE(host->ElementEditEnabled());
}

}  // namespace
}  // namespace kova::ide
