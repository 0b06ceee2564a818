// Fibers: cooperative threads of control on the main thread, each with a
// stack of its own. The interpreter tasks run on them (task/apl_task.h);
// nothing here knows about tasks.
//
// On x86-64 a switch is a few instructions of our own: it keeps the
// callee-saved registers, the stack pointer, the x87 control word and MXCSR
// (the floating-point control state is each fiber's own, as with
// swapcontext) and makes no system call; swapcontext sets the signal mask
// at every switch, which costs more than the rest of a hand-over. Other
// machines switch with swapcontext.
//
// The main side resumes a fiber; the fiber runs until it switches back
// (`fiber::to_main`) or its entry returns. Only one side runs at a time.
// Each fiber keeps its own C++ exception-handling state (the chain of
// exceptions being caught), swapped at every switch, so that a fiber that
// switches from inside a catch block meets its own state again. In a
// sanitizer build every switch is announced to the sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

#if defined(__x86_64__)
#define KOVA_FIBER_OWN_SWITCH 1
#endif

namespace kova {

class fiber {
 public:
  // 64 MB of address space, taken as it is touched, below a guard page.
  static constexpr size_t default_stack_size = size_t{64} << 20;

  // The fiber runs `entry(arg)` when it is first resumed. Throws
  // std::bad_alloc when the stack cannot be mapped. An exception that
  // leaves `entry` ends the program: the entry must catch everything.
  fiber(void (*entry)(void*), void* arg, size_t stack_size = default_stack_size);
  ~fiber();
  fiber(const fiber&) = delete;
  fiber& operator=(const fiber&) = delete;

  // Main side: runs the fiber until it switches back or ends.
  void resume();
  // Inside the running fiber: back to the main side; returns when the
  // fiber is resumed again.
  static void to_main();

  bool finished() const { return finished_; }
  bool started() const { return started_; }
  // The fiber running now, null on the main side.
  static fiber* running();

  // The stack's usable range (the guard page below it excluded).
  const uint8_t* stack_low() const { return stack_ + page_; }
  const uint8_t* stack_high() const { return stack_ + length_; }

 private:
  static void trampoline();

  struct eh_state {  // the C++ runtime's per-thread exception state
    void* caught = nullptr;
    unsigned int uncaught = 0;
  };

#ifdef KOVA_FIBER_OWN_SWITCH
  void* sp_ = nullptr;  // the fiber's saved stack pointer while it is away
#else
  ucontext_t context_{};
#endif
  void (*entry_)(void*);
  void* arg_;
  uint8_t* stack_ = nullptr;  // the mapping, guard page first
  size_t length_ = 0;
  size_t page_ = 0;
  bool started_ = false;
  bool finished_ = false;
  eh_state eh_{};
  void* fake_stack_ = nullptr;  // the sanitizer's fake stack of the fiber while it is away
};

// The stack the code runs on now: the running fiber's, or the main thread's.
// Deep recursion checks what is left of it (core/stack_guard.h).
void note_running_stack();

}  // namespace kova
