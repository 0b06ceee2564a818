/*
 * Exercises the owner tree that TComponent keeps, the name search over it, a few value properties
 * and the events a component raises through closures. Setting Owner links both sides: the child
 * reads back its owner, and the owner lists the child in Components. The event tests bind handlers
 * to OnXxx closures, call the matching EvtXxx method directly with a hand-made EventRecord, and
 * compare what the handlers logged. The active control and the mouse control are static, so they
 * are shared by all components and outlive a single test.
 */
#include "widgets/core/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TComponent* Named(TComponent* c, char const* name) {
  c->Name = name;
  return c;
}

TEST(Component, ConstructionRegistersWithTheOwner) {
  TComponent owner;
  TComponent child(&owner);
  EXPECT_EQ(static_cast<TComponent*>(child.Owner), &owner);
  // Components holds plain pointers in the order of registration, so comparing whole vectors
  // checks membership, order and the absence of duplicates at once.
  EXPECT_EQ(owner.Components, std::vector<TComponent*>{&child});
  EXPECT_EQ(static_cast<intptr_t>(child.Tag), 0);
  EXPECT_EQ(static_cast<int>(child.Cursor), 0);
  EXPECT_TRUE(child.Name.IsEmpty());
  EXPECT_STREQ(child.Caption.c_str(), "");
  EXPECT_TRUE(child.OnClick.IsEmpty());
  EXPECT_TRUE(child.OnKeyPress.IsEmpty());
  EXPECT_EQ(child.GetMacObjectHandle(), nullptr);
  EXPECT_EQ(child.GetOwningForm(), nullptr);
}

TEST(Component, ChangingOwnerMovesTheComponent) {
  TComponent a, b, c;
  c.Owner = &a;
  EXPECT_EQ(c.Owner = &a, &a);  // the same owner again: no second entry
  EXPECT_EQ(a.Components, std::vector<TComponent*>{&c});

  // A move has two halves: c must leave a's list and be appended to b's. Missing the first half
  // would leave a with a pointer to a component it no longer owns.
  EXPECT_EQ(c.Owner = &b, &b);
  EXPECT_TRUE(a.Components.empty());
  EXPECT_EQ(b.Components, std::vector<TComponent*>{&c});

  // Copying another component's owner property.
  TComponent d;
  // The right side is a property, not a pointer. The assignment still has to run d's own setter,
  // so d is registered with b behind c.
  d.Owner = c.Owner;
  EXPECT_EQ(b.Components, (std::vector<TComponent*>{&c, &d}));

  EXPECT_EQ(c.Owner = nullptr, nullptr);
  EXPECT_EQ(b.Components, std::vector<TComponent*>{&d});

  // None of these four calls may change the list: null is ignored, d is already registered, and c
  // lost its owner just above and so is no longer in b.
  b.AddComponent(nullptr);
  b.AddComponent(&d);
  b.RemoveComponent(nullptr);
  b.RemoveComponent(&c);
  EXPECT_EQ(b.Components, std::vector<TComponent*>{&d});
}

TEST(Component, OwnershipCyclesAreRefused) {
  TComponent a, b, c;
  b.Owner = &a;
  c.Owner = &b;
  // The chain is a, then b, then c, so this would close a loop and the depth-first search would
  // never end. A refused assignment yields the owner that stays in force, here null because a had
  // none.
  EXPECT_EQ(a.Owner = &c, nullptr);  // c is inside a's tree
  EXPECT_EQ(a.Owner = &a, nullptr);
  // The refusal has to come before any registration; otherwise c would list a although a does not
  // name c as its owner.
  EXPECT_TRUE(c.Components.empty());
  EXPECT_EQ(a.FindComponent("missing"), nullptr);
}

TEST(Component, FindComponentIsDepthFirstSelfFirstAndCaseSensitive) {
  TComponent root;
  // The tree is root with first and second, and deep under first. The search visits root, first,
  // deep, second.
  TComponent first(&root), second(&root), deep(&first);
  Named(&root, "Root");
  Named(&first, "First");
  Named(&second, "Target");
  Named(&deep, "Target");

  struct Case {
    char const* name;
    TComponent* expected;
  } cases[] = {
      {"Root", &root},      // self first
      {"First", &first},
      {"Target", &deep},    // deep inside the first child wins over the second child
      {"target", nullptr},  // case matters
      {"", nullptr},
  };
  for (auto const& c : cases) EXPECT_EQ(root.FindComponent(c.name), c.expected) << c.name;

  // A component whose own name matches is found before an owned one of the same name.
  Named(&first, "Target");
  // Now first, deep and second all carry the name, and first is reached before its own child.
  EXPECT_EQ(root.FindComponent("Target"), &first);
  // The search covers only the component it is called on and what that owns, so starting at second
  // never sees first or deep.
  EXPECT_EQ(second.FindComponent("Target"), &second);
}

TEST(Component, DestroyingAnOwnerLeavesTheChildrenAliveAndOwnerless) {
  // Held by pointers so that the test can destroy the owner before its children, the reverse of
  // what scope would do with locals declared in this order.
  auto owner = std::make_unique<TComponent>();
  auto a = std::make_unique<TComponent>(owner.get());
  auto b = std::make_unique<TComponent>(owner.get());
  TComponent grandchild(a.get());
  // Both statics point at the owner, so its destruction must reset them or they would dangle.
  TComponent::sActiveControl = owner.get();
  TComponent::sMouseMoveControl = owner.get();

  owner.reset();
  EXPECT_EQ(static_cast<TComponent*>(a->Owner), nullptr);
  EXPECT_EQ(static_cast<TComponent*>(b->Owner), nullptr);
  EXPECT_EQ(TComponent::sActiveControl, nullptr);
  EXPECT_EQ(TComponent::sMouseMoveControl, nullptr);
  // Only the links to the destroyed owner are cut; the tree below a stays as it was.
  EXPECT_EQ(a->Components, std::vector<TComponent*>{&grandchild});

  a->Caption = AnsiString("still here");
  EXPECT_STREQ(a->Caption.c_str(), "still here");
  b.reset();  // harmless now
  a.reset();
  EXPECT_EQ(static_cast<TComponent*>(grandchild.Owner), nullptr);
}

TEST(Component, DestroyingAChildRemovesItFromItsOwner) {
  TComponent owner;
  auto child = std::make_unique<TComponent>(&owner);
  TComponent other(&owner);
  // The child takes itself out of the list while the owner lives on, and its sibling keeps its
  // entry.
  child.reset();
  EXPECT_EQ(owner.Components, std::vector<TComponent*>{&other});
}

TEST(Component, CaptionTagAndCursor) {
  TComponent a, b;
  EXPECT_EQ(a.Caption = AnsiString("OK"), AnsiString("OK"));
  b.Caption = a.Caption;
  EXPECT_STREQ(b.Caption.c_str(), "OK");
  // The copy takes the text as it is now, so the later change to b's caption must not show in it.
  AnsiString copy(b.Caption);
  b.Caption = AnsiString("changed");
  EXPECT_EQ(copy, AnsiString("OK"));
  EXPECT_TRUE(b.Caption == AnsiString("changed"));

  int payload = 0;
  a.Tag = reinterpret_cast<intptr_t>(&payload);  // a pointer fits in the tag
  EXPECT_EQ(reinterpret_cast<int*>(static_cast<intptr_t>(a.Tag)), &payload);
  b.Tag = a.Tag;
  EXPECT_EQ(static_cast<intptr_t>(b.Tag), static_cast<intptr_t>(a.Tag));
  EXPECT_EQ(a.Cursor = 3, 3);
}

// ---------------------------------------------------------------------------------------
// Events.

// A handler object whose handlers are virtual: a closure bound to the base's member
// reaches the override.
class Handlers {
 public:
  virtual ~Handlers() = default;
  virtual void Click(TObject* sender) { log.push_back("base click"), senders.push_back(sender); }
  void DblClick(TObject*) { log.push_back("double"); }
  void MouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    log.push_back("down " + std::to_string(button) + " " + std::to_string(shift) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TObject*, TShiftState shift, int x, int y) {
    log.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + "," +
                  std::to_string(y));
  }
  void KeyDown(TObject*, unsigned short& key, TShiftState) {
    log.push_back("key " + std::to_string(key));
    // key is a reference, so the value written here goes back to the component, which puts it into
    // the event.
    key = newKey;
  }
  void KeyPress(TObject*, char& c) {
    log.push_back(std::string("press ") + c);
    // Setting the character to zero is how a handler swallows a key; other characters pass
    // unchanged.
    if (c == 'x') c = 0;
  }

  std::vector<std::string> log;
  std::vector<TObject*> senders;
  unsigned short newKey = 0;
};

class DerivedHandlers : public Handlers {
 public:
  void Click(TObject* sender) override { log.push_back("derived click"), senders.push_back(sender); }
};

// Packs the message as the Mac event does: character in bits 0 to 7, key code in bits 8 to 15. Key
// code 0x24 with '\r' (0x0D) gives 0x240D. The cast to unsigned char keeps a negative char from
// spreading its sign bits over the key code.
EventRecord KeyEvent(unsigned char keyCode, char c, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = (static_cast<uint32_t>(keyCode) << 8) | static_cast<unsigned char>(c);
  e.modifiers = modifiers;
  return e;
}

TEST(ComponentEvents, ClosureIsEmptyUntilBoundAndResolvesVirtualHandlers) {
  DerivedHandlers h;
  TNotifyEvent closure;
  EXPECT_TRUE(closure.IsEmpty());
  EXPECT_FALSE(closure);
  closure(nullptr);  // raising an empty closure does nothing

  // The object is passed as its base so that it matches the type of the member pointer; the call
  // still reaches the override.
  closure = TNotifyEvent(static_cast<Handlers*>(&h), &Handlers::Click);
  EXPECT_FALSE(closure.IsEmpty());
  EXPECT_EQ(closure.Target(), &h);
  closure(nullptr);
  EXPECT_EQ(h.log, std::vector<std::string>{"derived click"});

  closure.Clear();
  EXPECT_TRUE(closure.IsEmpty());
  // An object without a method to call counts as empty too.
  EXPECT_EQ(TNotifyEvent(&h, static_cast<void (Handlers::*)(TObject*)>(nullptr)).IsEmpty(), true);

  int calls = 0;
  closure = [&calls](TObject*) { ++calls; };
  closure(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(ComponentEvents, DoubleClickFallsBackToClickOnce) {
  TComponent c;
  Handlers h;
  EventRecord e;
  c.EvtDoubleClick(e);  // nothing set: nothing happens
  c.OnClick = TNotifyEvent(&h, &Handlers::Click);
  c.EvtDoubleClick(e);
  EXPECT_EQ(h.log, std::vector<std::string>{"base click"});
  EXPECT_EQ(h.senders, std::vector<TObject*>{&c});

  h.log.clear();
  c.OnDblClick = TNotifyEvent(&h, &Handlers::DblClick);
  // With its own handler set, a double click no longer raises OnClick; the second log entry comes
  // from the separate EvtClick.
  c.EvtDoubleClick(e);
  c.EvtClick(e);
  EXPECT_EQ(h.log, (std::vector<std::string>{"double", "base click"}));
}

TEST(ComponentEvents, MouseEventsPassShiftAndPositionAndTrackTheMouseControl) {
  TComponent c;
  Handlers h;
  SMouseDownEvent down;
  down.macEvent.what = mouseDown;
  // A Point lists v first, so this is h 10, v 20, which the handler logs as "10,20".
  down.macEvent.where = {20, 10};  // v, h
  down.macEvent.modifiers = shiftKey | cmdKey | btnState;

  c.EvtMouseDown(down);  // no closure: still becomes the active and the mouse control
  EXPECT_EQ(TComponent::sActiveControl, &c);
  EXPECT_EQ(TComponent::sMouseMoveControl, &c);
  c.EvtMouseUp(down.macEvent);
  EXPECT_EQ(TComponent::sMouseMoveControl, nullptr);

  c.OnMouseDown = TMouseEvent(&h, &Handlers::MouseDown);
  c.OnMouseUp = TMouseEvent(&h, &Handlers::MouseDown);
  c.OnMouseMove = TMouseMoveEvent(&h, &Handlers::MouseMove);
  c.EvtMouseDown(down);
  down.macEvent.where = {25, 15};
  c.EvtMouseMove(down.macEvent);
  c.EvtMouseUp(down.macEvent);
  // The shift state 9 is Shift plus Command; the button bit adds nothing to it.
  EXPECT_EQ(h.log, (std::vector<std::string>{"down 0 9 10,20", "move 9 15,25", "down 0 9 15,25"}));
  EXPECT_EQ(TComponent::sMouseMoveControl, nullptr);
  // The mouse up cleared only the mouse control. The active control still points at the local c,
  // so it is reset before the next test.
  TComponent::sActiveControl = nullptr;
}

TEST(ComponentEvents, ModifierBits) {
  TComponent c;
  struct Case {
    uint16_t modifiers;
    TShiftState shift;
  } cases[] = {
      {0, 0},
      {shiftKey, ssShift},
      {rightShiftKey, ssShift},
      {optionKey, ssOption},
      {rightOptionKey, ssOption},
      {controlKey, ssControl},
      {rightControlKey, ssControl},
      {cmdKey, ssCommand},
      {alphaLock | btnState, 0},
      {static_cast<uint16_t>(shiftKey | rightOptionKey | controlKey | cmdKey), 15},
  };
  // Left and right keys give the same bit, while caps lock and the button give none. All four
  // states together make 15, so no two share a bit.
  for (auto const& k : cases) {
    EventRecord e;
    e.modifiers = k.modifiers;
    EXPECT_EQ(c.GetEventModifierState(e), k.shift) << std::hex << k.modifiers;
  }
}

TEST(ComponentEvents, KeyDownHandlerCanChangeTheKeyCode) {
  TComponent c;
  Handlers h;
  EventRecord e = KeyEvent(0x24, '\r');
  c.EvtKeyDown(e);  // no closure: unchanged
  EXPECT_EQ(e.message, 0x240Du);

  c.OnKeyDown = TKeyEvent(&h, &Handlers::KeyDown);
  c.OnKeyUp = TKeyEvent(&h, &Handlers::KeyDown);
  c.EvtKeyDown(e);
  // newKey is still 0, so the handler replaced key code 0x24 (36) with 0.
  EXPECT_EQ(e.message, 0x000Du);  // the key code cleared, the character kept
  h.newKey = 0x1235;              // only the low 8 bits go back
  c.EvtKeyUp(e);
  // 0x1235 is cut to 0x35 and placed above the kept 0x0D. The second log entry is "key 0" because
  // the first handler had already cleared the code.
  EXPECT_EQ(e.message, 0x350Du);
  EXPECT_EQ(h.log, (std::vector<std::string>{"key 36", "key 0"}));
}

TEST(ComponentEvents, KeyPressSwallowsAKeySetToZeroAndIgnoresCommand) {
  TComponent c;
  Handlers h;
  // The result tells whether the key was swallowed, so without a handler it is false.
  EXPECT_FALSE(c.EvtKeyPress(KeyEvent(7, 'x')));  // no closure
  c.OnKeyPress = TKeyPressEvent(&h, &Handlers::KeyPress);

  EXPECT_TRUE(c.EvtKeyPress(KeyEvent(7, 'x')));
  EXPECT_FALSE(c.EvtKeyPress(KeyEvent(0, 'a')));
  EXPECT_FALSE(c.EvtKeyPress(KeyEvent(7, 'x', cmdKey)));  // never raised with Command
  EXPECT_TRUE(c.EvtKeyPress(KeyEvent(7, 'x', optionKey)));
  // Four calls were made with the closure set but only three are logged: the Command one returned
  // before the handler, while Option does not hold it back.
  EXPECT_EQ(h.log, (std::vector<std::string>{"press x", "press a", "press x"}));
}

TEST(ComponentEvents, EnterAndExit) {
  TComponent c;
  std::vector<std::string> log;
  c.OnEnter = [&log](TObject*) { log.push_back("enter"); };
  c.OnExit = [&log](TObject*) { log.push_back("exit"); };
  c.EvtEnter();
  c.EvtExit();
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

}  // namespace
