// The commander chain and target switching.
#include "platform/commander.h"

#include <algorithm>

// The commander at the bottom of the active chain, or null. It and its supers up to the top are
// the ones on duty; SwitchTarget and the destructor keep this pointer and the mOnDuty flags in
// step.
LCommander* LCommander::sTarget = nullptr;
// The super given to commanders made without one. The destructor clears it if that commander goes
// away.
LCommander* LCommander::sDefaultCommander = nullptr;
bool LCommander::sUpdateCommandStatus = false;

LCommander::LCommander() : LCommander(sDefaultCommander) {}

// A null super makes this the top of a chain of its own.
LCommander::LCommander(LCommander* super) {
  if (super != nullptr) super->AddSubCommander(this);
}

LCommander::~LCommander() {
  if (mOnDuty) {
    // Take the chain from the target up to this commander off duty, and make the super
    // the target, without asking anyone (this commander is going away).
    LCommander* c = sTarget;
    // The target is told first, as in SwitchTarget. Nothing is called on this commander itself:
    // its derived parts are already destroyed.
    if (c != nullptr && c != this) c->DontBeTarget();
    // Stops below the super, which stays on duty. With a window, a pane in it and a field in the
    // pane as target, deleting the pane takes field and pane off duty and makes the window the
    // target.
    while (c != nullptr && c != mSuperCommander) {
      if (c != this) c->TakeOffDuty();
      c->mOnDuty = false;
      c = c->mSuperCommander;
    }
    sTarget = mSuperCommander;
    if (sTarget != nullptr) sTarget->BeTarget();
  }
  // Also clears the super's latent sub if it is this one, so RestoreTarget can't follow a dead
  // pointer.
  if (mSuperCommander != nullptr) mSuperCommander->RemoveSubCommander(this);
  // Subs are cut loose, not deleted; each becomes the top of its own chain.
  for (LCommander* sub : mSubCommanders) sub->mSuperCommander = nullptr;
  mSubCommanders.clear();
  if (sDefaultCommander == this) sDefaultCommander = nullptr;
}

// Does not take sub out of an earlier super's list, so the caller must have removed it first, as
// SetSuperCommander does.
void LCommander::AddSubCommander(LCommander* sub) {
  sub->mSuperCommander = this;
  mSubCommanders.push_back(sub);
}

void LCommander::RemoveSubCommander(LCommander* sub) {
  std::erase(mSubCommanders, sub);
  if (mLatentSub == sub) mLatentSub = nullptr;
  sub->mSuperCommander = nullptr;
}

// A commander counts as its own ancestor, and null has none. SwitchTarget relies on both.
bool LCommander::IsAncestorOf(const LCommander* c) const {
  for (; c != nullptr; c = c->mSuperCommander)
    if (c == this) return true;
  return false;
}

void LCommander::SetSuperCommander(LCommander* super) {
  // Refusing itself and its own subs keeps the chain free of loops, which would make every walk up
  // it endless.
  if (super == mSuperCommander || super == this || (super && IsAncestorOf(super))) return;
  // Done while the old links still stand, since SwitchTarget walks them to take this commander and
  // its subs off duty.
  if (mOnDuty && mSuperCommander != nullptr) SwitchTarget(mSuperCommander);
  if (mSuperCommander != nullptr) mSuperCommander->RemoveSubCommander(this);
  if (super != nullptr) super->AddSubCommander(this);
}

void LCommander::SetLatentSub(LCommander* sub) {
  // A commander that is not a direct sub is ignored.
  if (sub == nullptr || sub->mSuperCommander == this) mLatentSub = sub;
}

void LCommander::RestoreTarget() {
  // Follows the latent subs down to the last one, so a window brought back gets the field that was
  // last in use as target, or becomes the target itself if it has no latent sub.
  LCommander* c = this;
  while (c->mLatentSub != nullptr) c = c->mLatentSub;
  SwitchTarget(c);
}

bool LCommander::SwitchTarget(LCommander* newTarget) {
  if (newTarget == sTarget) return true;
  // Both sides are asked before anything changes, so a refusal leaves target and duty as they
  // were. The new target may be null.
  if (sTarget != nullptr && !sTarget->AllowDontBeTarget(newTarget)) return false;
  if (newTarget != nullptr && !newTarget->AllowBeTarget(newTarget)) return false;

  LCommander* old = sTarget;
  if (old != nullptr) old->DontBeTarget();

  // Off duty: the old chain up to the first commander that is also in the new chain.
  for (LCommander* c = old; c != nullptr && !c->IsAncestorOf(newTarget); c = c->mSuperCommander) {
    // Supers common to both chains are left alone. Going from field A to field B in the same
    // window, A goes off and B on while the window stays on duty. A null target has no ancestors,
    // so the whole old chain goes off.
    c->mOnDuty = false;
    c->TakeOffDuty();
  }
  // On duty: the new chain from the top down, each one becoming its super's latent sub.
  std::vector<LCommander*> chain;
  // What is still on duty after the loop above is shared by both chains, so collecting stops
  // there.
  for (LCommander* c = newTarget; c != nullptr && !c->mOnDuty; c = c->mSuperCommander)
    chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->mOnDuty = true;
    (*it)->PutOnDuty(newTarget);
  }
  // Runs to the very top, past the shared supers, so that RestoreTarget finds this target from any
  // of them.
  for (LCommander* c = newTarget; c != nullptr && c->mSuperCommander != nullptr;
       c = c->mSuperCommander)
    c->mSuperCommander->mLatentSub = c;

  // Until here sTarget is still the old target, also during the duty calls; BeTarget already sees
  // the new one.
  sTarget = newTarget;
  if (newTarget != nullptr) newTarget->BeTarget();
  sUpdateCommandStatus = true;
  return true;
}

void LCommander::PutOnDuty(LCommander*) {}

bool LCommander::ProcessKeyPress(const EventRecord& keyEvent) { return HandleKeyPress(keyEvent); }

// A key goes up the chain, one super at a time, until one returns true; at the top false means
// that nobody used it. Commands take the same path through ProcessCommand and ObeyCommand.
bool LCommander::HandleKeyPress(const EventRecord& keyEvent) {
  return mSuperCommander != nullptr && mSuperCommander->ProcessKeyPress(keyEvent);
}

bool LCommander::ProcessCommand(CommandT command, void* param) {
  return ObeyCommand(command, param);
}

bool LCommander::ObeyCommand(CommandT command, void* param) {
  return mSuperCommander != nullptr && mSuperCommander->ProcessCommand(command, param);
}

void LCommander::ProcessCommandStatus(CommandT command, bool& enabled, bool& usesMark,
                                      uint16_t& mark, std::string& name) {
  FindCommandStatus(command, enabled, usesMark, mark, name);
}

void LCommander::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark,
                                   uint16_t& mark, std::string& name) {
  if (mSuperCommander != nullptr) {
    mSuperCommander->ProcessCommandStatus(command, enabled, usesMark, mark, name);
  } else {
    // No commander up the chain knew the command, so it is off and unmarked; mark and name keep
    // the caller's values.
    enabled = false;
    usesMark = false;
  }
}

// By default every switch of target is allowed.
bool LCommander::AllowBeTarget(LCommander*) { return true; }
bool LCommander::AllowDontBeTarget(LCommander*) { return true; }
bool LCommander::AllowSubRemoval(LCommander*) { return true; }
