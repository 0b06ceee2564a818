// Event closures: a bound handler that a component raises with itself as the sender.
//
// A closure is either empty or holds a call: usually a target object with one of its
// member functions (resolved on the target when the closure is raised, so a virtual
// member reaches the target's override), or any callable. Raising an empty closure does
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class TObject;

// Modifier bits passed to key and mouse handlers.
using TShiftState = int;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssOption = 2;
inline constexpr TShiftState ssControl = 4;
inline constexpr TShiftState ssCommand = 8;

// The mouse button: the framework always passes 0 (the one button).
using TMouseButton = int;

// Where a drag is relative to a control.
using TDragState = int;
inline constexpr TDragState dsDragEnter = 0;
inline constexpr TDragState dsDragLeave = 1;
inline constexpr TDragState dsDragMove = 2;

template <class... Args>
class TClosure {
 public:
  TClosure() = default;
  TClosure(std::nullptr_t) {}

  // A member function of the target's class (or of one of its bases).
  template <class Target, class Class>
    requires std::is_base_of_v<Class, Target>
  TClosure(Target* target, void (Class::*method)(Args...))
      : mTarget(target) {
    if (target && method)
      mCall = [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); };
  }
  template <class Target, class Class>
    requires std::is_base_of_v<Class, Target>
  TClosure(Target const* target, void (Class::*method)(Args...) const)
      : mTarget(target) {
    if (target && method)
      mCall = [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); };
  }

  // Any other callable taking the closure's arguments.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TClosure> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
             std::is_invocable_v<F&, Args...>)
  TClosure(F&& call) : mCall(std::forward<F>(call)) {}

  bool IsEmpty() const { return !mCall; }
  explicit operator bool() const { return !IsEmpty(); }

  // The object whose member function the closure calls; null for other callables.
  void const* Target() const { return mCall ? mTarget : nullptr; }

  void Clear() {
    mCall = nullptr;
    mTarget = nullptr;
  }

  // Raises the closure: calls the handler with the arguments, or does nothing when empty.
  void operator()(Args... args) const {
    if (mCall) mCall(std::forward<Args>(args)...);
  }

 private:
  void const* mTarget = nullptr;
  std::function<void(Args...)> mCall;
};

// The closure kinds of the component events; the first argument is the sender.
using TNotifyEvent = TClosure<TObject*>;
using TMouseEvent = TClosure<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TClosure<TObject*, TShiftState, int, int>;
using TKeyEvent = TClosure<TObject*, unsigned short&, TShiftState>;
using TKeyPressEvent = TClosure<TObject*, char&>;
