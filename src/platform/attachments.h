// Attachments (behaviour added to a host object) and broadcasters with their listeners.
#pragma once

#include <vector>

#include "platform/types.h"

// Message numbers used by the layer and by the objects built on it.
enum : MessageT {
  msg_AnyMessage = -2,         // an attachment for every message
  msg_Nothing = 0,
  msg_BroadcasterDied = 202,   // a broadcaster is being destroyed (param: the broadcaster)
  msg_ControlClicked = 203,    // a control ended its tracking (scroll bars, radio buttons)
  msg_ThumbDragged = 204,      // a scroll-bar thumb was released
  msg_ScrollAction = 205,      // a scroll bar is tracking
  msg_DrawOrPrint = 811,       // a pane is about to draw itself (param: the region or null)
  msg_Click = 812,             // a pane is about to handle a click (param: SMouseDownEvent*)
  msg_AdjustCursor = 813,      // a pane is about to choose the cursor
};

class LAttachable;

class LAttachment {
 public:
  explicit LAttachment(MessageT message = msg_AnyMessage, bool executeHost = true);
  virtual ~LAttachment();

  // Runs the attachment when the message is its own (or it takes all); the result says
  // whether the host should go on with its own handling.
  bool Execute(MessageT message, void* param);

  MessageT GetMessage() const { return mMessage; }
  void SetMessage(MessageT m) { mMessage = m; }
  bool GetExecuteHost() const { return mExecuteHost; }
  void SetExecuteHost(bool e) { mExecuteHost = e; }
  LAttachable* GetOwnerHost() const { return mOwnerHost; }

 protected:
  virtual void ExecuteSelf(MessageT message, void* param);

 private:
  friend class LAttachable;
  MessageT mMessage;
  bool mExecuteHost;
  LAttachable* mOwnerHost = nullptr;
};

class LAttachable {
 public:
  LAttachable() = default;
  LAttachable(const LAttachable&) = delete;
  LAttachable& operator=(const LAttachable&) = delete;
  virtual ~LAttachable();  // deletes the attachments it owns

  // Adds an attachment before `before` (at the end when null). An owned one is deleted
  // with the host.
  void AddAttachment(LAttachment* a, LAttachment* before = nullptr, bool owns = true);
  void RemoveAttachment(LAttachment* a);
  bool ExecuteAttachments(MessageT message, void* param);  // true unless one vetoes the host
  const std::vector<LAttachment*>& GetAttachments() const { return mAttachments; }

 private:
  std::vector<LAttachment*> mAttachments;
  std::vector<LAttachment*> mOwned;
};

class LListener;

class LBroadcaster {
 public:
  LBroadcaster() = default;
  LBroadcaster(const LBroadcaster&) = delete;
  LBroadcaster& operator=(const LBroadcaster&) = delete;
  virtual ~LBroadcaster();  // tells the listeners msg_BroadcasterDied, then leaves them

  void AddListener(LListener* l);
  void RemoveListener(LListener* l);
  bool HasListener(const LListener* l) const;
  void BroadcastMessage(MessageT message, void* param = nullptr);
  void StartBroadcasting() { mIsBroadcasting = true; }
  void StopBroadcasting() { mIsBroadcasting = false; }
  bool IsBroadcasting() const { return mIsBroadcasting; }

 private:
  friend class LListener;
  std::vector<LListener*> mListeners;
  bool mIsBroadcasting = true;
};

class LListener {
 public:
  LListener() = default;
  LListener(const LListener&) = delete;
  LListener& operator=(const LListener&) = delete;
  virtual ~LListener();  // leaves every broadcaster

  virtual void ListenToMessage(MessageT message, void* param) = 0;
  bool HasBroadcaster(const LBroadcaster* b) const;
  void StartListening() { mIsListening = true; }
  void StopListening() { mIsListening = false; }
  bool IsListening() const { return mIsListening; }

 private:
  friend class LBroadcaster;
  std::vector<LBroadcaster*> mBroadcasters;
  bool mIsListening = true;
};
