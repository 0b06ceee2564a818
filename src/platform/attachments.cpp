// Attachments, broadcasters and listeners.
#include "platform/attachments.h"

#include <algorithm>

LAttachment::LAttachment(MessageT message, bool executeHost)
    : mMessage(message), mExecuteHost(executeHost) {}

LAttachment::~LAttachment() {
  if (mOwnerHost != nullptr) mOwnerHost->RemoveAttachment(this);
}

bool LAttachment::Execute(MessageT message, void* param) {
  // A message meant for another attachment returns true, so mExecuteHost vetoes the host only for
  // messages this one handles.
  if (mMessage != msg_AnyMessage && mMessage != message) return true;
  ExecuteSelf(message, param);
  return mExecuteHost;
}

void LAttachment::ExecuteSelf(MessageT, void*) {}

LAttachable::~LAttachable() {
  // Both lists are emptied and the back pointers cleared before any delete, so ~LAttachment finds
  // no host and does not call back into RemoveAttachment.
  std::vector<LAttachment*> owned;
  owned.swap(mOwned);
  for (LAttachment* a : mAttachments) a->mOwnerHost = nullptr;
  mAttachments.clear();
  for (LAttachment* a : owned) delete a;
}

void LAttachable::AddAttachment(LAttachment* a, LAttachment* before, bool owns) {
  if (a == nullptr) return;
  // Leaving the old host also drops its ownership, so two hosts never both delete the attachment.
  if (a->mOwnerHost != nullptr) a->mOwnerHost->RemoveAttachment(a);
  auto at = std::find(mAttachments.begin(), mAttachments.end(), before);
  mAttachments.insert(before ? at : mAttachments.end(), a);
  a->mOwnerHost = this;
  if (owns) mOwned.push_back(a);
}

// Unlinks without deleting, even when the host owned it; from then on the caller must see to its
// deletion.
void LAttachable::RemoveAttachment(LAttachment* a) {
  std::erase(mAttachments, a);
  std::erase(mOwned, a);
  if (a != nullptr && a->mOwnerHost == this) a->mOwnerHost = nullptr;
}

bool LAttachable::ExecuteAttachments(MessageT message, void* param) {
  bool executeHost = true;
  std::vector<LAttachment*> list = mAttachments;  // attachments may remove themselves
  for (LAttachment* a : list) {
    if (std::find(mAttachments.begin(), mAttachments.end(), a) == mAttachments.end()) continue;
    // Execute stands left of && so that later attachments still run after a veto: results false,
    // true run both and give false.
    executeHost = a->Execute(message, param) && executeHost;
  }
  return executeHost;
}

LBroadcaster::~LBroadcaster() {
  BroadcastMessage(msg_BroadcasterDied, this);
  // Edits the listener's list directly, since RemoveListener would erase from mListeners during
  // this loop.
  for (LListener* l : mListeners) std::erase(l->mBroadcasters, this);
  mListeners.clear();
}

void LBroadcaster::AddListener(LListener* l) {
  if (l == nullptr || HasListener(l)) return;
  mListeners.push_back(l);
  l->mBroadcasters.push_back(this);
}

void LBroadcaster::RemoveListener(LListener* l) {
  if (l == nullptr) return;
  std::erase(mListeners, l);
  std::erase(l->mBroadcasters, this);
}

bool LBroadcaster::HasListener(const LListener* l) const {
  return std::find(mListeners.begin(), mListeners.end(), l) != mListeners.end();
}

void LBroadcaster::BroadcastMessage(MessageT message, void* param) {
  if (!mIsBroadcasting) return;
  std::vector<LListener*> list = mListeners;  // listeners may leave while they listen
  for (LListener* l : list) {
    // Membership is checked before the pointer is used, as an earlier listener may have destroyed
    // this one.
    if (HasListener(l) && l->IsListening()) l->ListenToMessage(message, param);
  }
}

LListener::~LListener() {
  // Iterates over a copy because RemoveListener erases from mBroadcasters.
  std::vector<LBroadcaster*> list = mBroadcasters;
  for (LBroadcaster* b : list) b->RemoveListener(this);
}

bool LListener::HasBroadcaster(const LBroadcaster* b) const {
  return std::find(mBroadcasters.begin(), mBroadcasters.end(), b) != mBroadcasters.end();
}
