// The undo attachment of a window: a bare attachment for now, which remembers nothing.
#pragma once

#include "platform/attachments.h"

class LUndoer : public LAttachment {
 public:
  LUndoer() : LAttachment(msg_AnyMessage, true) {}
};
