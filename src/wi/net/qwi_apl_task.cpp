// The APL object (class 50): a child interpreter, local or over the link.
#include "wi/net/qwi_apl_task.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/settings.h"
#include "link/apl_task_remote.h"
#include "marshal/marshal.h"
#include "wi/controls/qwi_controls.h"
#include "task/apl_task.h"

namespace kova {

using namespace qwi;

namespace {

// The class number under which the maker is installed and which each object carries.
constexpr int32_t apl_class = 50;
// The workspace a child gets at least, and below which it is not started.
constexpr double least_child_ws = 102400;
// The buffer that takes the host name is one byte longer, for the closing null.
constexpr int32_t host_max = 1023;
// The longest line a child takes as input.
constexpr size_t line_max = 2047;
// The workspace state bits behind the status.
constexpr uint16_t state_status_3 = 16384;
constexpr uint16_t state_status_2 = 8192;
constexpr uint16_t state_status_4 = 2;

namespace id {
constexpr int32_t text = 0, where = 1, size = 3, extent = 4, visible = 6;
constexpr int32_t wssize = 166, background = 167, taskid = 168, status = 169;
constexpr int32_t host = 229, port = 249, hide = 272, show = 280;
constexpr int32_t interrupt = 335, execute = 336, signal = 337;
}  // namespace id

namespace event {
constexpr int32_t show = 28, hide = 29, error = 41, ready = 42, signal = 43, execute = 44;
}

// Set from outside, and null until then. Without it no child can be opened, and the window calls
// are skipped.
apl_child_frontend* frontend = nullptr;

// The children started, local and remote: a child outlives its object until it
// ends at its next wait for input; an ended one goes at the next look.
std::vector<std::unique_ptr<apl_task>>& started_children() {
  // This list owns the tasks; an APL object only points at its child. Dropping an entry destroys
  // the task.
  static std::vector<std::unique_ptr<apl_task>> all;
  return all;
}

void reap() {
  auto& all = started_children();
  for (size_t i = 0; i < all.size();) {
    if (all[i]->state() != apl_task::thread_state::finished) {
      // The index moves on only past a child that stays. After an erase the next one has slid into
      // the same place.
      ++i;
      continue;
    }
    // Held until the end of the round, so the session is detached while the task still exists.
    std::unique_ptr<apl_task> gone = std::move(all[i]);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    if (frontend) frontend->detach_session(gone.get());
  }
}

int deliver_int(uint8_t* result, uint32_t space, int32_t v) { return deliver(result, space, ints_image({v}, {})); }
int deliver_floats(uint8_t* result, uint32_t space, std::vector<double> v) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  return deliver(result, space, floats_image(v, {n}));
}

QwiObj* make_apl_task(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiAPLTask(task, name, parent);
}

}  // namespace

void reap_ended_children() { reap(); }

// Lets every child go, whatever its state. The parent is told through `parent_gone` first, which
// clears its `child_`, so no object is left pointing at a destroyed task.
void release_children() {
  auto& all = started_children();
  while (!all.empty()) {
    std::unique_ptr<apl_task> gone = std::move(all.back());
    all.pop_back();
    if (auto* cs = dynamic_cast<QwiSystem*>(gone->system_object)) {
      if (cs->parent_gone) cs->parent_gone();
      cs->parent_gone = nullptr;
      cs->parent_task_object = nullptr;
    }
    if (frontend) frontend->detach_session(gone.get());
  }
}

void set_apl_child_frontend(apl_child_frontend* f) { frontend = f; }
apl_child_frontend* apl_child_frontend_of_process() { return frontend; }

void install_apl_task_objects() { QwiSystem::makers[apl_class] = make_apl_task; }

QwiAPLTask::QwiAPLTask(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  class_id_ = apl_class;
  reap();
  const kova_settings& s = settings();
  // A default width of at least 1 means the settings give a place. Otherwise the window takes half
  // the screen, centred: on 1000 by 800 it is 500 by 400 at left 250, top 200. With no screen size
  // to ask for, all four are 0.
  if (s.session_win_default_w >= 1) {
    left = s.session_win_default_x;
    top = s.session_win_default_y;
    width = s.session_win_default_w;
    height = s.session_win_default_h;
  } else {
    int32_t h = 0, w = 0;
    if (QwiSystem::screen_size) QwiSystem::screen_size(&h, &w);
    width = w / 2;
    height = h / 2;
    left = (w - width) / 2;
    top = (h - height) / 2;
  }
  // The children of a remote task start where it runs.
  if (auto* remote = dynamic_cast<APLTaskRemote*>(task)) {
    // Allocated by strdup, so it is released with free, here and wherever the host is replaced.
    host = strdup(remote->host().c_str());
    port = remote->port();
  } else {
    port = s.port;
  }
}

QwiAPLTask::~QwiAPLTask() {
  let_go();
  std::free(host);
}

void QwiAPLTask::CloseYourself(bool really) {
  // The child is let go only when the close is real.
  if (really) let_go();
  QwiObj::CloseYourself(really);
}

QwiSystem* QwiAPLTask::child_system() const {
  return child_ ? dynamic_cast<QwiSystem*>(child_->system_object) : nullptr;
}

// Cuts the tie without waiting for the child or destroying it: `started_children` still owns the
// task, and `reap` removes it once it has finished.
void QwiAPLTask::let_go() {
  if (!child_) return;
  apl_task* c = child_;
  // Cleared before anything is asked of the child, so the object already counts as having none.
  child_ = nullptr;
  if (QwiSystem* cs = dynamic_cast<QwiSystem*>(c->system_object)) {
    // Both lead back to this object, which may be about to be destroyed, so the child must not
    // keep them.
    cs->parent_task_object = nullptr;
    cs->parent_gone = nullptr;
  }
  // A child that waits for input is told at once, one at work sees the
  // request at its next wait.
  c->request_quit();
  c->WakeFromInput();
}

// A background child counts as having no window.
bool QwiAPLTask::has_window() const { return child_ && !background && frontend && frontend->has_window(child_); }

// The window may have moved since its place was last set, so it is asked before the numbers are
// used. Without a window the stored ones stand, ready for the next open.
void QwiAPLTask::refresh_place() {
  if (!has_window()) return;
  const child_place p = frontend->window_place(child_);
  top = p.top;
  left = p.left;
  height = p.height;
  width = p.width;
}

// Answers -1 without a child, 0 while it works and 1 to 4 while it waits for input. The order of
// the tests decides when several bits are set: 16384 and 2 together give 3, not 4.
int QwiAPLTask::status() const {
  if (!child_) return -1;
  if (!child_->IsAwaitingInput()) return 0;
  const uint16_t s = child_->GetWSState();
  if (s & state_status_3) return 3;
  if (s & state_status_2) return 2;
  if (s & state_status_4) return 4;
  return 1;
}

void QwiAPLTask::ValidAtThisLevel(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  for (int32_t p : {id::wssize, id::visible, id::background, id::taskid, id::text, id::where, id::extent,
                    prop::scale, id::size, id::status, id::host, id::port, id::show, id::hide, id::interrupt,
                    id::execute, id::signal})
    props[p] = true;
  for (int32_t e : {event::error, event::ready, event::signal, event::execute}) events[e] = true;
}

void QwiAPLTask::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

// --- Starting the child ------------------------------------------------------------------

int QwiAPLTask::open_child() {
  // Opening again while a child exists changes nothing.
  if (child_) return 0;
  if (!frontend) return qerr::no_memory;
  std::unique_ptr<apl_task> made;
  try {
    // A host name makes the child a remote one; without it the child is local.
    if (host)
      made = std::make_unique<APLTaskRemote>(host, port);
    else
      made = frontend->make_local_task();
  } catch (...) {
    made.reset();
  }
  if (!made) return qerr::no_memory;
  auto* cs = dynamic_cast<QwiSystem*>(made->system_object);
  if (!cs) return qerr::no_memory;
  // From here until the child joins the list, a failure must detach the session again before
  // `made` destroys the task.
  if (!frontend->attach_session(made.get(), background, child_place{top, left, height, width}))
    return qerr::no_memory;
  const double least = least_child_ws;
  // The settings count in units of 1024 bytes: 4096 there means 4194304 bytes. A size of 0 stands
  // for "use the settings".
  double size = wsSize != 0 ? wsSize : static_cast<double>(settings().wssize) * 1024.0;
  size = std::max(size, least);
  try {
    made->AllocateTaskMemory(size);
    // The size really obtained replaces the one asked for, and is what Get reports.
    wsSize = made->GetTaskSize();
  } catch (...) {
    wsSize = 0;
  }
  // Also catches the 0 left by a failed allocation. Resetting the size to 0 lets a later open go
  // back to the settings.
  if (wsSize < 100 * 1024) {
    frontend->detach_session(made.get());
    wsSize = 0;
    return qerr::no_memory;
  }
  cs->parent_task_object = this;
  // Holds a bare pointer to this object, which is why let_go has to clear it.
  cs->parent_gone = [this] { child_ = nullptr; };
  // The pointer is taken before ownership moves to the list, as `made` is null afterwards.
  child_ = made.get();
  started_children().push_back(std::move(made));
  frontend->begin(child_, visible && !background);
  try {
    child_->start_later();
  } catch (...) {
    // The task is already in the list, so it is only cut loose here and not destroyed.
    let_go();
    return qerr::no_memory;
  }
  return 0;
}

// --- Requests ---------------------------------------------------------------------------------

int QwiAPLTask::GetProperty(int32_t pid, uint8_t* result, uint32_t space) {
  // Finished children are cleared away at each Get or Set, since nothing else in this class does
  // it on a timer.
  reap();
  double x = 1, y = 1;
  switch (pid) {
    case prop::open: {
      if (const int rc = open_child()) return rc;
      // Open while it has a child, so that close lets the child go.
      opened_ = true;
      return return_empty_matrix(result);
    }
    case id::interrupt:
      if (!child_) return qerr::domain;
      // Only a child at work is interrupted; one waiting for input has nothing to stop.
      if (!child_->IsAwaitingInput()) child_->SetAttnPending(true);
      return return_empty_matrix(result);
    case id::signal:
      if (!child_) return qerr::domain;
      if (QwiSystem* cs = child_system()) cs->CheckUserEvent(event::signal);
      return return_empty_matrix(result);
    case id::status: return deliver_int(result, space, status());
    case id::taskid: {
      QwiSystem* cs = child_system();
      return deliver_int(result, space, cs ? cs->task_number() : 0);
    }
    case id::wssize:
      // An integer scalar when the size is below 2147483647, otherwise a float scalar.
      if (wsSize < 2147483647.0) return deliver_int(result, space, static_cast<int32_t>(wsSize));
      return deliver(result, space, floats_image({wsSize}, {}));
    case id::background: return deliver_int(result, space, background ? 1 : 0);
    case id::host: return deliver(result, space, text_image(host ? display_to_internal(host) : std::string()));
    case id::port: return deliver_int(result, space, port);
    case id::visible:
      // The window's own state replaces the stored one, which may be out of date.
      if (has_window()) visible = frontend->window_visible(child_);
      return deliver_int(result, space, visible ? 1 : 0);
    case id::show:
      visible = true;
      if (has_window()) {
        // The event comes before the window appears, and before it goes in hide below.
        CheckUserEvent(event::show);
        frontend->show_window(child_, true, true);
      }
      return return_empty_matrix(result);
    case id::hide:
      visible = false;
      if (has_window()) {
        CheckUserEvent(event::hide);
        frontend->show_window(child_, false, false);
      }
      mark_property_set(id::visible);
      return return_empty_matrix(result);
    case id::text:
      return deliver(result, space, text_image(has_window() ? frontend->window_text(child_) : std::string()));
    case id::where:
      refresh_place();
      // Where and extent pass true for the scale, size passes false. SetProperty must use the same
      // choice, or a value read and set again would change.
      GetObjectScale(&x, &y, true);
      return deliver_floats(result, space, {top / y, left / x, height / y, width / x});
    case id::extent:
      refresh_place();
      GetObjectScale(&x, &y, true);
      return deliver_floats(result, space, {height / y, width / x});
    case id::size:
      refresh_place();
      GetObjectScale(&x, &y, false);
      return deliver_floats(result, space, {height / y, width / x});
    default: return QwiObj::GetProperty(pid, result, space);
  }
}

int QwiAPLTask::SetProperty(int32_t pid, const uint8_t* value) {
  reap();
  double x = 1, y = 1;
  switch (pid) {
    case id::execute: {
      std::vector<char> line(line_max + 1);
      // The text is read before the child is looked for, so a bad argument gives its own error
      // even when there is no child.
      if (const int rc = get_raw_text(value, line.data(), line_max)) return rc;
      if (!child_) return qerr::domain;
      child_->ExecuteInputLine(reinterpret_cast<const uint8_t*>(line.data()), std::strlen(line.data()));
      return 0;
    }
    case id::signal: {
      if (!child_) return qerr::domain;
      QwiSystem* cs = child_system();
      // The value is handed to the child as its argument only when the answer to the event has bit
      // 2 set; otherwise it is dropped and the answer is still 0.
      if (cs && (cs->CheckUserEvent(event::signal) & 2)) {
        if (cs->SetQWARG(value) != 0) return qerr::no_memory;
      }
      return 0;
    }
    case id::wssize: {
      double v = 0;
      if (const int rc = get_indexed_float(value, &v, 0)) return rc;
      // The size cannot change under a child that already exists.
      if (child_) return qerr::domain;
      // 0 goes back to the settings' size, and anything else is raised to the least a child may
      // have: 50000 becomes 102400.
      wsSize = v == 0 ? 0 : std::max(v, least_child_ws);
      return 0;
    }
    case id::background: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      if (child_) return qerr::domain;
      background = b != 0;
      return 0;
    }
    case id::host: {
      char text[host_max + 1];
      if (const int rc = get_translated_text(value, text, host_max)) return rc;
      std::free(host);
      // An empty text means no host, so the next open makes a local child. One already open is not
      // affected.
      host = text[0] ? strdup(text) : nullptr;
      return 0;
    }
    case id::port: {
      int32_t p = 0;
      if (const int rc = get_one_integer(value, &p)) return rc;
      port = p;
      return 0;
    }
    case id::visible: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      visible = b != 0;
      if (has_window()) {
        CheckUserEvent(visible ? event::show : event::hide);
        frontend->show_window(child_, visible, false);
      }
      return 0;
    }
    case id::text: {
      if (!has_window()) return qerr::domain;
      if (sub_type(value) != ty::character) return qerr::domain;
      frontend->set_window_text(child_, std::string(reinterpret_cast<const char*>(sub_data(value)), sub_count(value)));
      return 0;
    }
    case id::where:
    case id::extent:
    case id::size: {
      double v[5] = {};
      uint32_t n = 0;
      // One more number is allowed than a right list has, so that a list that is too long shows in
      // the count and gives a length error.
      if (const int rc = read_number_list(value, v, pid == id::where ? 5 : 3, &n)) return rc;
      GetObjectScale(&x, &y, pid != id::size);
      if (pid == id::where) {
        if (n != 2 && n != 4) return qerr::length;
        // Scaled values are cut to whole pixels: 2.5 at a vertical scale of 16 becomes 40.
        top = static_cast<int32_t>(v[0] * y);
        left = static_cast<int32_t>(v[1] * x);
        if (n == 4) {
          height = static_cast<int32_t>(v[2] * y);
          width = static_cast<int32_t>(v[3] * x);
        }
      } else {
        if (n != 2) return qerr::length;
        height = static_cast<int32_t>(v[0] * y);
        width = static_cast<int32_t>(v[1] * x);
      }
      // The last argument says whether a size was given: a `where` of two numbers only moves the
      // window. Without a window the values wait for the next open.
      if (has_window())
        frontend->set_window_place(child_, child_place{top, left, height, width}, pid != id::where || n == 4);
      return 0;
    }
    default: return QwiObj::SetProperty(pid, value);
  }
}

}  // namespace kova
