// The smaller services of a task (see the header), and the defaults of the
// task interface that rest on them.
#include "core/task_services.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/primitives.h"
#include "core/task_io.h"
#include "host/charset.h"

namespace kova {

// --- Capture -----------------------------------------------------------------------

void command_capture::record() {
  // Frees any earlier capture first, so when the allocation fails the object is left with no
  // buffer and both counts at 0, not with old text.
  kill();
  buffer_.reset(new (std::nothrow) uint8_t[first_capacity]);
  if (buffer_) capacity_ = first_capacity;
}

void command_capture::kill() {
  buffer_.reset();
  length_ = 0;
  capacity_ = 0;
}

// The buffer's size is not passed, so `dest` must have room for `length_` bytes. Without an active
// capture it answers 28 and leaves `dest` untouched.
int command_capture::copy(uint8_t* dest) const {
  if (!active()) return 28;
  if (length_ > 0) std::memcpy(dest, buffer_.get(), static_cast<size_t>(length_));
  return 0;
}

void command_capture::store(uint8_t c) {
  if (!active()) return;
  if (length_ == capacity_) {
    // Doubling a capacity above 1073741823 would overflow int32_t, so from there on further
    // characters are dropped and the text so far is kept.
    if (capacity_ > INT32_MAX / 2) return;
    const int32_t grown = capacity_ * 2;
    std::unique_ptr<uint8_t[]> next(new (std::nothrow) uint8_t[static_cast<size_t>(grown)]);
    if (!next) return;  // the character is dropped; what was captured stays
    // The copy has to come before the move, which frees the old buffer.
    std::memcpy(next.get(), buffer_.get(), static_cast<size_t>(length_));
    buffer_ = std::move(next);
    capacity_ = grown;
  }
  buffer_[static_cast<size_t>(length_++)] = c;
}

namespace {
command_capture* capture_of(ws* w) {
  task_io* t = task_of(w);
  return t ? t->syscmd_capture() : nullptr;
}
}  // namespace

void record_syscmd_output(ws* w) {
  if (command_capture* c = capture_of(w)) c->record();
}

void kill_syscmd_output(ws* w) {
  if (command_capture* c = capture_of(w)) c->kill();
}

int32_t get_syscmd_output_len(ws* w) {
  // Without a task or a capture the answer is -1, which cannot be taken for an empty text of
  // length 0.
  const command_capture* c = capture_of(w);
  return c ? c->length() : -1;
}

int copy_syscmd_output(uint8_t* dest, ws* w) {
  const command_capture* c = capture_of(w);
  return c ? c->copy(dest) : 28;
}

bool capturing(ws* w) {
  const command_capture* k = capture_of(w);
  // While an error is being written nothing is captured, but the buffer and its text stay for the
  // output that follows.
  return k && k->active() && !(w->state & st::writing_error);
}

// True means the capture has claimed the character, even when `store` had to drop it for want of
// memory.
bool capture_output(uint8_t c, ws* w) {
  if (!capturing(w)) return false;
  capture_of(w)->store(c);
  return true;
}

// --- Function keys -------------------------------------------------------------------

namespace {
// One table for the whole process, built at first use; key k is at index k - 1.
std::array<std::vector<uint8_t>, pfk::keys>& pf_keys() {
  static std::array<std::vector<uint8_t>, pfk::keys> table;
  return table;
}
pf_key_listener pf_listener = nullptr;
}  // namespace

int get_pf_key(int32_t key, std::vector<uint8_t>& text) {
  if (key < 1 || key > pfk::keys) return 12;
  text = pf_keys()[static_cast<size_t>(key - 1)];
  return 0;
}

// Both checks come before the slot is touched, so a refused call keeps the old text and does not
// reach the listener.
int set_pf_key(int32_t key, const uint8_t* text, size_t length) {
  if (key < 1 || key > pfk::settable) return 12;
  if (length > pfk::text_max) return 20;
  std::vector<uint8_t>& slot = pf_keys()[static_cast<size_t>(key - 1)];
  // With length 0 `text` is not read.
  if (length == 0) slot.clear();
  else slot.assign(text, text + length);
  // The listener is told after the table has changed, and also when a key is cleared, then with an
  // empty string.
  if (pf_listener) {
    std::string display;
    for (const uint8_t c : slot) display.push_back(static_cast<char>(fontout(c)));
    pf_listener(key, display);
  }
  return 0;
}

void set_pf_key_listener(pf_key_listener listener) { pf_listener = listener; }

// --- Workspace size ------------------------------------------------------------------

std::string ws_size_text(uint32_t size) {
  // Below 1 MB the size is cut to whole KB: 204800 gives 200KB. From 100 MB (104857600) it is cut
  // to whole MB. Between them it is rounded to one decimal: 1572864 gives 1.5MB, and 104857599
  // gives 100.0MB.
  constexpr uint32_t mb = 1048576;
  char text[48];
  if (size < mb) std::snprintf(text, sizeof text, "WS Size = %uKB", size / 1024);
  else if (size > 104857599) std::snprintf(text, sizeof text, "WS Size = %uMB", size / mb);
  else std::snprintf(text, sizeof text, "WS Size = %1.1fMB", static_cast<double>(size) / mb);
  return text;
}

// --- Messages --------------------------------------------------------------------------

namespace {
int console_box(const std::string& text, const std::string& title, int) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
  return 1;
}
message_box_fn box_fn = console_box;
constexpr int error_box = 65;
constexpr int warning_box = 129;
}  // namespace

// Null brings back the console box, so `box_fn` is never null and `message_box` can call it
// untested.
void set_message_box(message_box_fn box) { box_fn = box ? box : console_box; }

int message_box(const std::string& text, const std::string& title, int kind) { return box_fn(text, title, kind); }

int out_of_memory(const char* what, int mode) {
  const std::string w = what ? what : "";
  const int answer = message_box("Out of memory - " + w, "KOVA Error", error_box);
  // `_Exit` ends the process without running destructors or exit handlers. Mode 4 throws instead,
  // and other modes hand back the box's answer.
  if (mode == 1) std::_Exit(-1);
  if (mode == 4) throw out_of_memory_error{w};
  return answer;
}

void galert(const char* text) { message_box(text ? text : "", "KOVA Error", error_box); }

void warning(const char* text) { message_box(text ? text : "", "KOVA Warning", warning_box); }

// --- Defaults of the task interface -----------------------------------------------------

int task_io::sleep_a_while(int ms) {
  // A request of 250 waits 100 and answers 100, so a longer delay needs repeated calls; a negative
  // one answers 0 at once.
  const int slept = std::clamp(ms, 0, 100);
  if (slept > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slept));
  return slept;
}

void task_io::retry_wait(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void retry_wait(task_io* task, uint32_t ms) {
  if (task)
    task->retry_wait(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
// Whether the internal text `name` (NUL ended) is `word` (ASCII capitals).
bool names(const char* name, const char* word) {
  if (!name) return false;
  for (; *word; ++name, ++word)
    if (static_cast<uint8_t>(*name) != fontin(static_cast<uint8_t>(*word))) return false;
  // The name must end where the word does: "SELFISH" passes the loop for "SELF" and is refused
  // here.
  return *name == 0;
}

// The self of no object: an empty character vector.
int empty_self(uint8_t* result, uint32_t space) {
  // The block takes 16 bytes; with less space nothing is written.
  if (space < 16) return 4;
  wr32(result, 0);
  wr32(result + 4, 16);
  wr32(result + 8, 0);
  // The type byte lies inside the word just cleared at 8, so it must be written after it.
  result[8] = ty::character;
  wr16(result + 10, 4);
  wr32(result + 12, 0);
  return 0;
}

}  // namespace

int task_io::qwi_get_property(const char* property, const char*, const char*, uint8_t* result, uint32_t space) {
  // No object exists: the result already holds the empty matrix.
  if (property == nullptr || names(property, "DELETE")) return 0;
  if (names(property, "SELF")) return empty_self(result, space);
  return 88;
}

int task_io::qwi_self_read(uint8_t* result, uint32_t space) { return empty_self(result, space); }

int task_io::qwi_check_visible(const char*, uint8_t* result, uint32_t space) {
  if (space < 16) return 4;
  wr32(result, 0);
  wr32(result + 4, 16);
  wr32(result + 8, 0);
  result[8] = ty::integer;
  // The word at 12 holds the answer itself, 0 for not visible.
  wr32(result + 12, 0);
  return 0;
}

int task_io::qwi_set_property(const char* property, const char*, const char*, const uint8_t*) {
  // A null property matches neither word and gives 88.
  return names(property, "NEW") || names(property, "CREATE") ? 24 : 88;
}

}  // namespace kova
