// The local kind of task: the interpreter runs in this process.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/supervisor.h"
#include "core/system_variables.h"
#include "core/symbol_table.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "task/apl_task.h"

namespace kova {

namespace {

constexpr long margin = 60000;   // the memory beyond the workspace size
constexpr long least_kb = 49;    // a resize below 50 KB gets nothing
constexpr double least_bytes = 51200;

// The block of memory of `bytes`: less the supervisor area and one word.
uint32_t block_for_bytes(uint64_t bytes) {
  const uint64_t b = (bytes & ~uint64_t{3}) - sup::size - 4;
  return static_cast<uint32_t>(std::min<uint64_t>(b, max_ws_size));
}

std::unique_ptr<ws_context> try_memory(uint64_t bytes) {
  try {
    return std::make_unique<ws_context>(block_for_bytes(bytes));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::vector<uint8_t> internal_text(const std::string& utf8) { return utf8_to_internal(utf8).text; }

}  // namespace

apl_task_local::apl_task_local(session_sink* sink, interpreter_entry* entry, start_settings settings)
    : entry_(entry), settings_(settings) {
  kind_ = kind_code::local;
  sink_ = sink;
  if (settings.start_workspace) start_workspace_ = settings.start_workspace;
}

apl_task_local::apl_task_local(session_sink* sink, ws* w) : w_(w) {
  kind_ = kind_code::local;
  sink_ = sink;
  if (w) context_of(w).task = this;
  current_task() = this;
}

apl_task_local::~apl_task_local() {
  if (w_ && context_of(w_).task == this) context_of(w_).task = nullptr;
}

void apl_task_local::AllocateTaskMemory(double size) {
  if (size_ != 0) return;
  auto k = static_cast<uint64_t>(size);
  while (k > least_bytes) {
    if (auto ctx = try_memory(k)) {
      ctx_ = std::move(ctx);
      w_ = ctx_->block();
      size_ = static_cast<long>(k) + margin;
      context_of(w_).task = this;
      return;
    }
    k = k * 3 / 4 / 1024 * 1024;
  }
}

long apl_task_local::ReAllocateTaskMemory(long size) {
  long k = size / 1024;
  std::unique_ptr<ws_context> next;
  while (k > least_kb) {
    next = try_memory(static_cast<uint64_t>(k) * 1024);
    if (next) break;
    k = k * 3 / 4;
  }
  if (!next) {
    static const char text[] = "Could not allocate memory for the workspace";
    if (sink_) {
      const auto t = internal_text(text);
      GUIFlushBuffer();
      sink_->append(t.data(), t.size(), false);
      const uint8_t cr = ch::carriage_return;
      sink_->append(&cr, 1, false);
    }
    EndAPLTask();
    return size_ - margin;
  }
  if (ctx_) next->carry_from(*ctx_);
  else if (w_) next->carry_from(context_of(w_));
  rebind(next->block());
  ctx_ = std::move(next);
  size_ = k * 1024 + margin;
  if (entry_) entry_->rebound(w_);
  return k * 1024;
}

void apl_task_local::rebind(ws* w) {
  if (w_ && context_of(w_).task == this) context_of(w_).task = nullptr;
  w_ = w;
  context_of(w).task = this;
}

void apl_task_local::change_ws_size(uint32_t size) {
  FlushBuffer();
  throw workspace_resize{std::max<uint32_t>(size, min_resize_bytes)};
}

void apl_task_local::show_ws_size(uint32_t size) {
  const auto internal = internal_text(ws_size_text(size).c_str());
  ascii_line_send(internal.data(), internal.size());
  csend(ch::carriage_return);
}

void apl_task_local::StartAPL(const std::string& start_workspace) {
  awaiting_input_ = false;
  start_workspace_ = start_workspace;
  Synchronize(&apl_task::DoPreTaskGUIStuff);
  if (!entry_ || !w_) throw std::logic_error("a local task without an interpreter");
  settings_.start_workspace = start_workspace_.c_str();
  bool started = false;
  for (;;) {
    try {
      if (!started) {
        started = true;
        entry_->start(settings_, w_);
      }
      entry_->clear(w_);
    } catch (const workspace_resize& r) {
      // )CLEAR with a size: new memory, what lies outside the image carried
      // into it, then the clear workspace there.
      const long got = ReAllocateTaskMemory(static_cast<long>(r.size));
      show_ws_size(static_cast<uint32_t>(got));
    }
  }
}

void apl_task_local::type_start_command() {
  std::string name = start_workspace_;
  if (name.find_first_not_of(' ') == std::string::npos) {
    apl_task::type_start_command();
    return;
  }
  if (name != "pack" && entry_ && !entry_->workspace_exists(name, w_)) {
    // Reported, and the setting emptied so that the next start works; the
    // session goes on in the clear workspace.
    char text[600];
    std::snprintf(text, sizeof text, "Cannot load %s - not a valid workspace file", name.c_str());
    workspace_name_buffer_ = text;
    // On a line of its own, the prompt after it.
    std::vector<uint8_t> prompt;
    sink_->caret_line(prompt);
    sink_->input_abandoned();
    std::vector<uint8_t> t = internal_text(text);
    t.push_back(ch::carriage_return);
    sink_->append(t.data(), t.size(), true);
    sink_->prompt_begins();
    sink_->append(prompt.data(), prompt.size(), false);
    settings().loadws.clear();
    start_workspace_.clear();
    sink_->broadcast(shell_msg::new_ws_name);
    return;
  }
  std::vector<uint8_t> command = internal_text(")SLOAD " + name);
  sink_->fake_syscmd(*this, command);
}

void apl_task_local::FlushBuffer() {
  if (!sink_) {
    out_.clear();
    return;
  }
  if (!out_.empty()) Synchronize(&apl_task::GUIFlushBuffer);
}

// --- Workspace queries ---------------------------------------------------------------

void apl_task_local::GetWSName(std::string& out) {
  out.clear();
  if (!w_ || !entry_) return;
  std::string name = entry_->workspace_name(w_);
  const size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name.size() >= 6) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (tail == ".aws") name.resize(name.size() - 4);
  }
  out = name;
}

uint16_t apl_task_local::GetWSState() { return w_ ? w_->state : 0; }

int apl_task_local::GetQuadPW() { return w_ ? get_qpw(w_) : 80; }

void apl_task_local::GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out) {
  out.clear();
  if (!w_ || entry == 0) return;
  const uint32_t n = sym_length(w_, entry);
  const uint32_t word = sym_name(w_, entry);
  if (n <= 3) {
    // Inline: the length in the top byte, then the characters.
    for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(word >> (16 - 8 * i)));
  } else {
    const uint8_t* text = w_->at(word + 8);
    out.assign(text, text + n);
  }
}

}  // namespace kova
