#include "task/fiber.h"

#include <cstdlib>
#include <new>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/stack_guard.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOVA_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_FIBER_ASAN 1
#endif
#endif

#ifdef KOVA_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// The C++ runtime's per-thread exception state (the Itanium ABI's
// __cxa_eh_globals: the chain of exceptions being caught and the count of
// those thrown and not yet caught).
extern "C" void* __cxa_get_globals() noexcept;

#ifdef KOVA_FIBER_OWN_SWITCH
// kova_fiber_switch(from, to): pushes the callee-saved registers and the
// floating-point control state (MXCSR, then the x87 control word) on the
// running stack, stores the stack pointer in *from, takes `to` as the stack
// pointer and pops the same from there. A new fiber's stack is laid out as
// such a frame whose return address is its trampoline.
extern "C" void kova_fiber_switch(void** from, void* to);
asm(R"(
  .text
  .p2align 4
  .globl kova_fiber_switch
  .hidden kova_fiber_switch
  .type kova_fiber_switch, @function
kova_fiber_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size kova_fiber_switch, .-kova_fiber_switch
)");
#endif

namespace kova {

namespace {

fiber* current = nullptr;      // the fiber running now
fiber* starting = nullptr;     // the fiber whose entry the trampoline is to run
#ifdef KOVA_FIBER_OWN_SWITCH
void* main_sp = nullptr;       // the main side's stack pointer while a fiber runs
#else
ucontext_t main_context;
#endif
#ifdef KOVA_FIBER_ASAN
const void* main_stack_bottom = nullptr;  // the main side's stack, for the sanitizer
size_t main_stack_size = 0;
#endif

struct eh_globals {
  void* caught;
  unsigned int uncaught;
};

#ifndef KOVA_FIBER_OWN_SWITCH
// One switch: the running context is saved in `from` and `to` goes on.
// The sanitizer build switches without swapcontext, which the sanitizer
// warns about on standard error even when every switch is announced.
__attribute__((noinline)) void switch_context(ucontext_t* from, const ucontext_t* to) {
#ifdef KOVA_FIBER_ASAN
  volatile bool resumed = false;
  ::getcontext(from);
  if (!resumed) {
    resumed = true;
    ::setcontext(to);
  }
#else
  ::swapcontext(from, to);
#endif
}
#endif

const uint8_t* main_stack_low() {
  static const uint8_t* low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return static_cast<const uint8_t*>(nullptr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<const uint8_t*>(addr);
  }();
  return low;
}

}  // namespace

void note_running_stack() { stack_floor() = current ? current->stack_low() : main_stack_low(); }

fiber::fiber(void (*entry)(void*), void* arg, size_t stack_size) : entry_(entry), arg_(arg) {
  page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  length_ = (stack_size + page_ - 1) / page_ * page_ + page_;
  void* m = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  stack_ = static_cast<uint8_t*>(m);
  if (::mprotect(stack_, page_, PROT_NONE) != 0) {
    ::munmap(stack_, length_);
    throw std::bad_alloc();
  }
#ifdef KOVA_FIBER_OWN_SWITCH
  // The first switch to the fiber pops this frame: zeroed registers, the
  // creator's floating-point control state, and a return into the
  // trampoline, which then starts as if called (its own return address is
  // null, where an unwinder stops).
  auto* top = reinterpret_cast<uint64_t*>(stack_ + length_);
  uint32_t mxcsr = 0;
  uint16_t fpu_control = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(fpu_control));
  top[-1] = 0;
  top[-2] = reinterpret_cast<uint64_t>(&fiber::trampoline);
  for (int i = 3; i <= 8; ++i) top[-i] = 0;  // rbp rbx r12 r13 r14 r15
  top[-9] = mxcsr | (uint64_t{fpu_control} << 32);
  sp_ = top - 9;
#else
  if (::getcontext(&context_) != 0) {
    ::munmap(stack_, length_);
    throw std::bad_alloc();
  }
  context_.uc_stack.ss_sp = stack_ + page_;
  context_.uc_stack.ss_size = length_ - page_;
  context_.uc_link = nullptr;
  // makecontext passes only ints: the entry finds its fiber in `starting`.
  ::makecontext(&context_, &fiber::trampoline, 0);
#endif
}

fiber::~fiber() {
  if (stack_) ::munmap(stack_, length_);
}

fiber* fiber::running() { return current; }

void fiber::resume() {
  if (current || finished_) std::abort();  // only the main side resumes, and only a live fiber
  if (!started_) {
    started_ = true;
    starting = this;
  }
  auto* g = static_cast<eh_globals*>(__cxa_get_globals());
  const eh_globals main_eh = *g;
  g->caught = eh_.caught;
  g->uncaught = eh_.uncaught;
  current = this;
  note_running_stack();
#ifdef KOVA_FIBER_ASAN
  void* main_fake = nullptr;
  __sanitizer_start_switch_fiber(&main_fake, stack_low(), length_ - page_);
#endif
#ifdef KOVA_FIBER_OWN_SWITCH
  kova_fiber_switch(&main_sp, sp_);
#else
  switch_context(&main_context, &context_);
#endif
#ifdef KOVA_FIBER_ASAN
  __sanitizer_finish_switch_fiber(main_fake, nullptr, nullptr);
#endif
  current = nullptr;
  note_running_stack();
  eh_.caught = g->caught;
  eh_.uncaught = g->uncaught;
  *g = main_eh;
}

void fiber::to_main() {
  fiber* self = current;
  if (!self) std::abort();
#ifdef KOVA_FIBER_ASAN
  __sanitizer_start_switch_fiber(&self->fake_stack_, main_stack_bottom, main_stack_size);
#endif
#ifdef KOVA_FIBER_OWN_SWITCH
  kova_fiber_switch(&self->sp_, main_sp);
#else
  switch_context(&self->context_, &main_context);
#endif
#ifdef KOVA_FIBER_ASAN
  __sanitizer_finish_switch_fiber(self->fake_stack_, &main_stack_bottom, &main_stack_size);
#endif
}

void fiber::trampoline() {
  fiber* self = starting;
  starting = nullptr;
#ifdef KOVA_FIBER_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &main_stack_bottom, &main_stack_size);
#endif
  self->entry_(self->arg_);
  self->finished_ = true;
#ifdef KOVA_FIBER_ASAN
  __sanitizer_start_switch_fiber(nullptr, main_stack_bottom, main_stack_size);
#endif
#ifdef KOVA_FIBER_OWN_SWITCH
  kova_fiber_switch(&self->sp_, main_sp);
#else
  ::setcontext(&main_context);
#endif
  std::abort();
}

}  // namespace kova
