// The window, buttons and labels of ⎕WI (see the header).
#include "wi/controls/qwi_controls.h"

#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"

namespace kova {

using namespace qwi;

namespace {

constexpr int32_t caption_id = 8;
constexpr int32_t visible_id = 6;
constexpr int32_t value_id = 2;
constexpr int32_t border_id = 12;
constexpr int32_t style_id = 13;
constexpr int32_t group_id = 25;
constexpr int32_t wait_id = 283;
constexpr int32_t form_caption_max = 1023;
constexpr int32_t unnamed_windows = 99;
constexpr int32_t group_max = 255;
constexpr char unnamed_prefix[] = "SYSOBJ-";

constexpr int32_t close_box_bit = 16;
constexpr int32_t zoom_box_bit = 64;
constexpr int32_t no_wrap_bit = 8;
constexpr int32_t fixed_size_bit = 32;
constexpr int32_t transparent_bit = 128;

std::string display_name(const std::string& internal) {
  std::string s(internal.size() * 4 + 1, 0);
  string_internal_to_font(internal.c_str(), s.data(), s.size());
  s.resize(std::strlen(s.c_str()));
  return s;
}

int one_integer(const uint8_t* value, int32_t* v) { return get_one_integer(value, v) != 0 ? qerr::domain : 0; }

}  // namespace

// --- The visible base ----------------------------------------------------------------------

QwiVisbase::QwiVisbase(apl_task* task, QwiObj* parent) : QwiObj(task, parent) {
  visible_ = true;
  follows_open_ = true;
}

void QwiVisbase::ValidAtThisLevel(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  for (int32_t id : {caption_id, visible_id, 14, 17, 107}) props[id] = true;
}

void QwiVisbase::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

int QwiVisbase::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case caption_id: return deliver(result, space, text_image(display_to_internal(caption_.c_str())));
    case visible_id: return deliver(result, space, ints_image({visible_ ? 1 : 0}, {}));
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiVisbase::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case caption_id: {
      // A label's caption has no bound: its value's own length is the limit.
      const size_t most = caption_max_ ? caption_max_ : sub_length(value);
      std::string c;
      if (const int rc = get_translated_caption(value, c, most)) return rc;
      caption_ = std::move(c);
      return 0;
    }
    case visible_id: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      visible_ = b != 0;
      return 0;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- Windows -------------------------------------------------------------------------------

QwiWindow::QwiWindow(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  caption_max_ = form_caption_max;
  name_ = name;
  if (name.compare(0, sizeof unnamed_prefix - 1, unnamed_prefix) == 0) {
    // The lowest "Window n" no other window of the task has.
    QwiSystem* sys = parent ? parent->system() : nullptr;
    caption_ = "Window";
    for (int32_t n = 1; n <= unnamed_windows; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "Window %d", n);
      bool taken = false;
      if (sys)
        for (QwiObj* c : sys->children())
          if (auto* w = dynamic_cast<QwiWindow*>(c); w && w->caption_ == text) taken = true;
      if (!taken) {
        caption_ = text;
        break;
      }
    }
  } else {
    caption_ = display_name(name);
  }
}

void QwiWindow::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {border_id, 28, 29, 75, 115, 271, wait_id, 320}) props[id] = true;
  for (int32_t id : {5, 7, 8, 9, 11, 12, 28}) events[id] = true;
}

int QwiWindow::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case visible_id: return deliver(result, space, ints_image({visible_ ? state_ + 1 : 0}, {}));
    case border_id: {
      static constexpr int32_t codes[] = {0, 1, 2, 4, 5, 6};
      int32_t v = border_ >= 0 && border_ < 6 ? codes[border_] : 7;
      if (close_box_) v += close_box_bit;
      if (zoom_box_) v += zoom_box_bit;
      return deliver(result, space, ints_image({v}, {}));
    }
    case wait_id:
      if (!opened_) OpenYourself();
      visible_ = true;
      if (QwiSystem* sys = system(); sys && sys->pending_window == this) sys->pending_window = nullptr;
      GoModal();
      return 0;
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiWindow::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case visible_id: {
      int32_t v = 0;
      if (one_integer(value, &v) || v < -3 || v > 3) return qerr::domain;
      const int32_t m = v < 0 ? -v : v;
      state_ = m == 3 ? 2 : m == 2 ? 1 : 0;
      if (v < 1) {
        StopModal();
        visible_ = false;
        CheckUserEvent(29);
      } else {
        visible_ = true;
        if (opened_) CheckUserEvent(28);
      }
      return 0;
    }
    case border_id: {
      int32_t v = 0;
      if (one_integer(value, &v)) return qerr::domain;
      static constexpr int32_t styles[] = {0, 1, 2, 3, 3, 4, 5, -1};
      const int32_t style = styles[((v % 8) + 8) % 8];
      if (style < 0) return qerr::domain;
      border_ = style;
      close_box_ = (v & close_box_bit) != 0;
      zoom_box_ = (v & zoom_box_bit) != 0;
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

void QwiWindow::GoModal() {
  QwiSystem* sys = system();
  if (!sys || sys->modal_window == this) return;
  modal_below_ = dynamic_cast<QwiWindow*>(sys->modal_window);
  sys->modal_window = this;
  for (QwiObj* c : sys->children()) {
    auto* w = dynamic_cast<QwiWindow*>(c);
    if (!w || w == this) continue;
    if (w->enabled_) {
      w->enabled_ = false;
      w->disabled_by_modal_ = true;
    }
  }
  enabled_ = true;
}

void QwiWindow::StopModal() {
  QwiSystem* sys = system();
  if (!sys || sys->modal_window != this) return;
  QwiWindow* below = modal_below_;
  modal_below_ = nullptr;
  sys->modal_window = below;
  if (below) {
    // The window modal before this one is modal again: only it is enabled.
    below->enabled_ = true;
    below->disabled_by_modal_ = false;
    return;
  }
  for (QwiObj* c : sys->children()) {
    auto* w = dynamic_cast<QwiWindow*>(c);
    if (w && w->disabled_by_modal_) {
      w->enabled_ = true;
      w->disabled_by_modal_ = false;
    }
  }
}

void QwiWindow::CloseYourself(bool really) {
  if (really) StopModal();
  QwiVisbase::CloseYourself(really);
}

void QwiWindow::OnCloseHandler() {
  if (CheckUserEvent(ev::close) & 2) return;
  DeleteYourself();
}

void QwiWindow::DeleteYourself() {
  // Out of the modal chain first: no window below may lead back to it.
  if (QwiSystem* sys = system()) {
    for (QwiObj* c : sys->children())
      if (auto* w = dynamic_cast<QwiWindow*>(c); w && w->modal_below_ == this) w->modal_below_ = modal_below_;
    if (sys->modal_window == this) StopModal();
  }
  QwiVisbase::DeleteYourself();
}

// --- Buttons -------------------------------------------------------------------------------

QwiButton::QwiButton(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id)
    : QwiVisbase(task, parent), kind_(class_id) {
  name_ = name;
  caption_ = display_name(name);
  if (kind_ == qcls::radio && parent) {
    int32_t last = -1, next = 0;
    for (QwiObj* c : parent->children()) {
      if (auto* b = dynamic_cast<QwiButton*>(c); b && b->kind_ == qcls::radio) {
        last = b->group_;
        next = last;
      } else {
        next = last + 1;
      }
    }
    group_ = next;
    checked_ = next != last;
  }
}

void QwiButton::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[21] = true;
  if (kind_ == qcls::button) props[style_id] = true;
  if (kind_ != qcls::button) props[value_id] = true;
  if (kind_ == qcls::radio) props[group_id] = true;
  events[ev::click] = true;
}

int QwiButton::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case style_id:
      if (kind_ != qcls::button) break;
      return deliver(result, space, ints_image({default_ ? 1 : cancel_ ? 2 : 0}, {}));
    case value_id:
      if (kind_ == qcls::button) break;
      return deliver(result, space, ints_image({checked_ ? 1 : 0}, {}));
    case group_id:
      if (kind_ != qcls::radio) break;
      return deliver(result, space, ints_image({group_}, {}));
    default: break;
  }
  return QwiVisbase::GetProperty(id, result, space);
}

int QwiButton::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case style_id:
      if (kind_ != qcls::button) break;
      if (one_integer(value, &v) || v < 0 || v > 2) return qerr::domain;
      default_ = v == 1;
      cancel_ = v == 2;
      return 0;
    case value_id:
      if (kind_ == qcls::button) break;
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      checked_ = v != 0;
      if (checked_ && kind_ == qcls::radio && parent_)
        for (QwiObj* c : parent_->children())
          if (auto* b = dynamic_cast<QwiButton*>(c); b && b != this && b->kind_ == qcls::radio && b->group_ == group_)
            b->checked_ = false;
      return 0;
    case group_id:
      if (kind_ != qcls::radio) break;
      if (one_integer(value, &v) || v < 0 || v > group_max) return qerr::domain;
      group_ = v;
      return 0;
    default: break;
  }
  return QwiVisbase::SetProperty(id, value);
}

// --- Labels --------------------------------------------------------------------------------

QwiLabel::QwiLabel(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  caption_max_ = 0;
  name_ = name;
  caption_ = display_name(name);
}

void QwiLabel::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {border_id, style_id, 21}) props[id] = true;
}

int QwiLabel::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case style_id:
      return deliver(result, space,
                     ints_image({(wrap_ ? 0 : no_wrap_bit) + (size_to_text_ ? 0 : fixed_size_bit) +
                                 (transparent_ ? transparent_bit : 0)},
                                {}));
    case border_id: return deliver(result, space, ints_image({border_ ? 1 : 0}, {}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiLabel::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case style_id:
      if (one_integer(value, &v)) return qerr::domain;
      wrap_ = (v & no_wrap_bit) == 0;
      size_to_text_ = (v & fixed_size_bit) == 0;
      transparent_ = (v & transparent_bit) != 0;
      return 0;
    case border_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      border_ = v != 0;
      return 0;
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// --- The makers ----------------------------------------------------------------------------

namespace {

QwiObj* make_window(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiWindow(task, name, parent);
}
QwiObj* make_button(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id) {
  return new QwiButton(task, name, parent, class_id);
}
QwiObj* make_label(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiLabel(task, name, parent);
}

}  // namespace

void install_window_controls() {
  for (int32_t c : {qcls::form, qcls::dialog, qcls::document}) QwiSystem::makers[c] = make_window;
  for (int32_t c : {qcls::button, qcls::check, qcls::radio}) QwiSystem::makers[c] = make_button;
  QwiSystem::makers[qcls::label] = make_label;
}

}  // namespace kova
