// Commanders: the chain that keys and menu commands travel, from the target (the
// commander with the focus) up through its super-commanders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/types.h"

// The standard edit commands.
constexpr CommandT cmd_Undo = 11;
constexpr CommandT cmd_Cut = 12;
constexpr CommandT cmd_Copy = 13;
constexpr CommandT cmd_Paste = 14;
constexpr CommandT cmd_Clear = 15;
constexpr CommandT cmd_SelectAll = 16;

class LCommander {
 public:
  LCommander();  // the default commander becomes the super-commander
  explicit LCommander(LCommander* super);
  LCommander(const LCommander&) = delete;
  LCommander& operator=(const LCommander&) = delete;
  virtual ~LCommander();  // a commander in the target chain hands the target to its super

  // The target and its chain.
  static LCommander* GetTarget() { return sTarget; }
  static bool SwitchTarget(LCommander* newTarget);  // false when a commander refuses
  bool IsTarget() const { return sTarget == this; }
  bool IsOnDuty() const { return mOnDuty; }

  LCommander* GetSuperCommander() const { return mSuperCommander; }
  virtual void SetSuperCommander(LCommander* super);
  const std::vector<LCommander*>& GetSubCommanders() const { return mSubCommanders; }

  // The sub-commander that was last on duty; RestoreTarget follows these links down.
  void SetLatentSub(LCommander* sub);
  LCommander* GetLatentSub() const { return mLatentSub; }
  virtual void RestoreTarget();

  static LCommander* GetDefaultCommander() { return sDefaultCommander; }
  static void SetDefaultCommander(LCommander* c) { sDefaultCommander = c; }

  // Keys: ProcessKeyPress gives the key to HandleKeyPress, whose default passes it on to
  // the super-commander. The result says whether the key was handled.
  virtual bool ProcessKeyPress(const EventRecord& keyEvent);
  virtual bool HandleKeyPress(const EventRecord& keyEvent);

  // Commands: the same pattern. Status: enabled, whether it uses a mark, the mark, the name.
  virtual bool ProcessCommand(CommandT command, void* param = nullptr);
  virtual bool ObeyCommand(CommandT command, void* param = nullptr);
  virtual void ProcessCommandStatus(CommandT command, bool& enabled, bool& usesMark,
                                    uint16_t& mark, std::string& name);
  virtual void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark,
                                 uint16_t& mark, std::string& name);

  // Hooks of a change of target.
  virtual bool AllowBeTarget(LCommander* newTarget);
  virtual bool AllowDontBeTarget(LCommander* newTarget);
  virtual bool AllowSubRemoval(LCommander* sub);
  virtual void BeTarget() {}
  virtual void DontBeTarget() {}
  virtual void PutOnDuty(LCommander* newTarget);
  virtual void TakeOffDuty() {}

  static bool sUpdateCommandStatus;  // menus need their command status brought up to date

 private:
  void AddSubCommander(LCommander* sub);
  void RemoveSubCommander(LCommander* sub);
  bool IsAncestorOf(const LCommander* c) const;

  LCommander* mSuperCommander = nullptr;
  std::vector<LCommander*> mSubCommanders;
  LCommander* mLatentSub = nullptr;
  bool mOnDuty = false;

  static LCommander* sTarget;
  static LCommander* sDefaultCommander;
};
