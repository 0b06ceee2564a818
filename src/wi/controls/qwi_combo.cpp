// The Combo object (see the header).
#include "wi/controls/qwi_combo.h"

#include <algorithm>
#include <cstring>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"

namespace kova {

using namespace qwi;

namespace {

namespace cid {
constexpr int32_t text = 0;
constexpr int32_t value = 2;
constexpr int32_t selection = 7;
constexpr int32_t list = 11;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t font = 21;
constexpr int32_t limit = 26;
constexpr int32_t seltext = 63;
}  // namespace cid

// Longer item texts are cut to this many characters when a list is set.
constexpr uint32_t item_max = 1023;
constexpr uint32_t text_max = 1023;
constexpr uint8_t carriage_return = 13;
constexpr uint8_t line_feed = 10;
constexpr int32_t style_bits = 3;
// Equal to the whole mask: a style with both low bits set leaves the widget's style alone, so 7 &
// 3 = 3 changes nothing while 6 & 3 = 2 is passed on.
constexpr int32_t unchanged_style = 3;

// A character matrix of the rows (internal characters), padded with blanks.
std::vector<uint8_t> char_matrix(const std::vector<std::pair<const char*, size_t>>& rows, size_t width) {
  const uint8_t blank = fontin(' ');
  const size_t data = rows.size() * width;
  const size_t head = arr::shape + 8;
  // The image length is rounded up to a multiple of 4, so 29 bytes of header and data take 32; the
  // added bytes stay zero.
  std::vector<uint8_t> v((head + data + 3) & ~size_t(3), 0);
  wr32(v.data() + 4, static_cast<uint32_t>(v.size()));
  v[arr::type] = ty::character;
  // The header holds the rank times 4, so 8 marks a matrix; SetProperty divides by 4 to get the
  // rank back.
  wr16(v.data() + arr::rank4, 8);
  wr32(v.data() + arr::shape, static_cast<uint32_t>(rows.size()));
  wr32(v.data() + arr::shape + 4, static_cast<uint32_t>(width));
  uint8_t* d = v.data() + head;
  for (const auto& [text, n] : rows) {
    for (size_t i = 0; i < n; ++i) d[i] = fontin(static_cast<uint8_t>(text[i]));
    // The caller must pass a width no smaller than the longest row, or width - n would wrap round
    // to a huge count.
    std::memset(d + n, blank, width - n);
    d += width;
  }
  return v;
}

}  // namespace

QwiCombo::QwiCombo(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  make_widget(qwi_widget_kind::combo);
  combos_ = gui_ ? gui_->combos() : nullptr;
  // A backend can make the widget and still offer no combos. Throwing here skips ~QwiCombo, whose
  // hook_change call needs combos_, while ~QwiVisbase still destroys the widget already made.
  if (widget_ && !combos_) throw qerr::nonce;
}

// The widget outlives these members of the object: it reports to them no more.
QwiCombo::~QwiCombo() {
  if (widget_) combos_->hook_change(widget_, false);
}

void QwiCombo::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {cid::text, cid::value, cid::selection, cid::list, cid::style, cid::font, cid::limit, cid::seltext})
    props[id] = true;
  events[ev::change] = true;
}

void QwiCombo::HookCallback(int32_t event) {
  if (event == ev::change && widget_) combos_->hook_change(widget_, true);
}

void QwiCombo::OnChangeHandler() { CheckUserEvent(ev::change); }

int QwiCombo::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case cid::text: {
      // With a widget its own text is the answer. Without one a chosen item comes before text_,
      // which is read only while index_ picks no item.
      const std::string t = widget_ ? combos_->text(widget_)
                                    : (index_ >= 0 && index_ < int32_t(items_.size()) ? items_[size_t(index_)] : text_);
      return deliver(result, space, text_image(display_to_internal(t.c_str())));
    }
    case cid::value: {
      const int32_t i = widget_ ? combos_->index(widget_) : index_;
      // No choice reads as an empty vector, not as 0; the first item, index 0, reads as a
      // one-element vector holding 1.
      if (i < 0) return deliver(result, space, ints_image({}, {0}));
      return deliver(result, space, ints_image({i + 1}, {1}));
    }
    case cid::list: {
      std::string all;
      if (widget_) {
        all = combos_->item_list(widget_);
      } else {
        // Each item gets a closing CR, so that the split below returns empty items too: "a" and ""
        // become a CR CR and give two rows.
        for (const std::string& s : items_) {
          all += s;
          all.push_back(static_cast<char>(carriage_return));
        }
      }
      // The texts between line ends: CR, LF or CR LF each end one.
      std::vector<std::pair<const char*, size_t>> rows;
      // The rows point into all, which must stay unchanged until char_matrix has copied them. For
      // ab CR LF c, the CR at 2 closes the row ab, the LF is skipped, start becomes 4 and c is
      // left for the step after the loop: 2 rows of width 2.
      size_t width = 0, start = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        const auto c = static_cast<uint8_t>(all[i]);
        if (c != carriage_return && c != line_feed) continue;
        rows.emplace_back(all.data() + start, i - start);
        width = std::max(width, i - start);
        if (c == carriage_return && i + 1 < all.size() && static_cast<uint8_t>(all[i + 1]) == line_feed) ++i;
        start = i + 1;
      }
      // Text after the last line end is a row too, but a line end at the very end adds no empty
      // row.
      if (start < all.size()) {
        rows.emplace_back(all.data() + start, all.size() - start);
        width = std::max(width, all.size() - start);
      }
      const std::vector<uint8_t> m = char_matrix(rows, rows.empty() ? 0 : width);
      // When the matrix exceeds the result space, its full size is left with the task before
      // deliver is called.
      if (m.size() > space && task_) {
        task_->size_needed_ = static_cast<uint32_t>(m.size());
        task_->more_data_ = true;
      }
      return deliver(result, space, m);
    }
    case cid::style: {
      const int32_t s = widget_ ? combos_->style(widget_) : 2;
      return deliver(result, space, ints_image({s == 1 || s == 2 ? s : 0}, {}));
    }
    case cid::limit: return deliver(result, space, ints_image({0}, {}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiCombo::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case cid::text: {
      std::vector<char> b(text_max + 2);
      if (const int rc = get_translated_text(value, b.data(), text_max)) return rc;
      if (widget_) combos_->set_text(widget_, b.data());
      else text_ = b.data();
      return 0;
    }
    case cid::value: {
      int32_t n = 0;
      // An empty value clears the choice, as 0 or a negative number does.
      if (sub_count(value) == 0) {
        n = 0;
      } else if (const int rc = get_one_integer(value, &n)) {
        return rc;
      }
      if (widget_) {
        combos_->set_index(widget_, n <= 0 ? -1 : n - 1);
      } else {
        // A position past the end picks the last item: with 3 items, 9 gives clamp(8, -1, 2) = 2.
        // With no items both bounds are -1, so nothing is chosen.
        index_ = std::clamp<int32_t>(n - 1, -1, int32_t(items_.size()) - 1);
      }
      return 0;
    }
    case cid::list: {
      if (sub_type(value) != ty::character) return qerr::domain;
      const uint32_t rank = sub_rank4(value) / 4;
      if (rank != 1 && rank != 2) return qerr::domain;
      const auto* chars = sub_data(value);
      // The texts are gathered in full before the old list goes, so a value refused above leaves
      // the list as it was.
      std::vector<std::string> texts;
      auto take = [&](const uint8_t* p, size_t n) {
        std::string s(std::min<size_t>(n, item_max), '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(fontout(p[i]));
        texts.push_back(std::move(s));
      };
      // A vector is split at the internal form of CR. Unlike in reading, a closing CR adds an
      // empty last item: a CR gives "a" and "". An empty vector gives no items.
      if (rank == 1) {
        const size_t n = sub_count(value);
        size_t start = 0;
        for (size_t i = 0; i < n; ++i)
          if (chars[i] == fontin(carriage_return)) {
            take(chars + start, i - start);
            start = i + 1;
          }
        if (n > 0) take(chars + start, n - start);
      } else {
        const uint32_t rows = rd32(value + arr::shape), cols = rd32(value + arr::shape + 4);
        // Each matrix row is one item, and its trailing blanks stay in the text.
        for (uint32_t r = 0; r < rows; ++r) take(chars + size_t(r) * cols, cols);
      }
      if (widget_) {
        combos_->clear(widget_);
        for (const std::string& s : texts) combos_->add(widget_, s);
      } else {
        items_ = std::move(texts);
        // The old position would mean another item in the new list, so the choice is dropped.
        index_ = -1;
      }
      return 0;
    }
    case cid::style: {
      int32_t v = 0;
      if (const int rc = get_one_integer(value, &v)) return rc;
      const int32_t s = v & style_bits;
      if (s != unchanged_style && widget_) combos_->set_style(widget_, s);
      return 0;
    }
    case cid::colour: {
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      push_colours(f < 0 ? 0 : f, b < 0 ? 0xFFFFFF : b);
      return 0;
    }
    case cid::limit: {
      int32_t v = 0;
      // The number is checked and then dropped; the limit reads back as 0.
      return get_one_integer(value, &v);
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

namespace {
QwiObj* make_combo(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiCombo(task, name, parent);
}
}  // namespace

void install_combo_controls() { QwiSystem::makers[qcls::combo] = make_combo; }

}  // namespace kova
