// Selector, Page, Frame and Icon (see the header).
#include "wi/controls/qwi_selector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

// Serves the properties and events of the tabbed container, its sheets, the captioned box and the
// icon. The makers entered at the end create the objects, whose constructors set the name and call
// make_widget; after that, reads and writes arrive by property number, and a number not handled
// here goes on to the base class. State has two homes: with a widget the toolkit is asked and
// told, without one the objects' own fields answer. A page enters its Selector's own list only
// when it has no widget, and leaves through DeleteYourself.
constexpr int32_t value_id = 2;
constexpr int32_t visible_id = 6;
constexpr int32_t caption_id = 8;
constexpr int32_t style_id = 13;
constexpr int32_t colour_id = 14;
constexpr int32_t font_id = 21;
constexpr int32_t icon_id = 34;
constexpr int32_t order_id = 60;
constexpr int32_t tabrows_id = 88;
constexpr int32_t imageindex_id = 129;
constexpr int32_t imagelist_id = 131;
constexpr int32_t hide_id = 272;
constexpr int32_t show_id = 280;
constexpr size_t name_caption_max = 256;  // a tab's first caption, from the name
constexpr int32_t icon_side = 32;         // an icon is shown 32 by 32
constexpr int32_t keep_colour = -3;
constexpr int32_t follow_colour = -1;
constexpr int32_t default_colour = -2;
constexpr int32_t black = 0;

// The object's name as a caption: in the display font, cut to `most` characters.
std::string name_caption(const std::string& internal, size_t most) {
  // The cut is made on the internal form, before conversion. The buffer allows four bytes for each
  // unit kept plus the terminator, so 256 units get 1025 bytes, and the string then shrinks to the
  // first null.
  const std::string cut = internal.substr(0, most);
  std::string s(cut.size() * 4 + 1, 0);
  string_internal_to_font(cut.c_str(), s.data(), s.size());
  s.resize(std::strlen(s.c_str()));
  return s;
}

// The 0 by 0 integer matrix that properties acting as commands give back, since they have no value
// to report.
std::vector<uint8_t> empty_matrix() { return ints_image({}, {0, 0}); }

// The colour icon resource shown for an icon number: the alert icons come
// in another order than the numbers.
int32_t icon_resource(int32_t n) {
  // Only 1 and 2 trade places: number 1 shows resource 2 and number 2 shows resource 1. Numbers
  // outside 0 to 3 are narrowed to 16 bits, so 500 stays 500 but 40000 becomes -25536.
  switch (n) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return static_cast<int16_t>(n);
  }
}

}  // namespace

// --- Selector ------------------------------------------------------------------------------

QwiSelector::QwiSelector(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  make_widget(qwi_widget_kind::selector);
}

// Deletes no page: pages_ holds bare pointers, and a page takes itself out through remove_page.
QwiSelector::~QwiSelector() = default;

void QwiSelector::ValidForClass(bool* props, bool* events) {
  // The base marks its own properties first, then this class adds to the same tables, which are
  // indexed directly by property and event number.
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, style_id, font_id}) props[id] = true;
  events[ev::change] = true;
}

void QwiSelector::OnChangeHandler() { CheckUserEvent(ev::change); }

int32_t QwiSelector::page_count() const {
  return widget_ ? gui_->state(widget_, qwi_state::page_count) : static_cast<int32_t>(pages_.size());
}

int32_t QwiSelector::active_page() const {
  // Without a widget, shown_ is looked up in the list. When it is null the search finds nothing
  // and the answer is -1.
  if (widget_) return gui_->state(widget_, qwi_state::active_page);
  const auto at = std::find(pages_.begin(), pages_.end(), shown_);
  return at == pages_.end() ? -1 : static_cast<int32_t>(at - pages_.begin());
}

int32_t QwiSelector::index_of(const QwiPage* page) const {
  // The page's own widget decides here, not the Selector's. A null page skips the question and
  // ends as -1, because the list holds no null entries.
  if (page && page->widget()) return gui_->state(page->widget(), qwi_state::page_index);
  const auto at = std::find(pages_.begin(), pages_.end(), page);
  return at == pages_.end() ? -1 : static_cast<int32_t>(at - pages_.begin());
}

void QwiSelector::move_page(QwiPage* page, int32_t index) {
  // With a widget the index is handed on as it is; the range test below covers the object's own
  // list only.
  if (page->widget()) {
    gui_->set_state(page->widget(), qwi_state::page_index, index);
    return;
  }
  const int32_t from = index_of(page);
  // An index equal to the page count is refused too: the last valid place is count - 1, and a page
  // cannot move past it.
  if (from < 0 || index < 0 || index >= static_cast<int32_t>(pages_.size()) || from == index) return;
  // The index is the final place, counted after the page has been lifted out. With pages A B C,
  // moving A to 2 leaves B C, and inserting at 2 gives B C A. shown_ is a pointer, so the same
  // page stays shown wherever it lands.
  pages_.erase(pages_.begin() + from);
  pages_.insert(pages_.begin() + index, page);
}

void QwiSelector::add_page(QwiPage* page) {
  pages_.push_back(page);
  // Only the first page to arrive becomes the one shown; later ones join behind it.
  if (pages_.size() == 1) shown_ = page;
}

void QwiSelector::remove_page(QwiPage* page) {
  const auto at = std::find(pages_.begin(), pages_.end(), page);
  // A page that has a widget was not entered in the list, so it ends here with nothing changed.
  if (at == pages_.end()) return;
  // Taken before the erase, which invalidates the iterator. With A B C, removing a shown C gives
  // index 2 and shows B at 1; removing a shown A gives index 0 and shows B, by then at 0.
  const auto index = at - pages_.begin();
  pages_.erase(at);
  if (shown_ != page) return;
  // The page before the one shown takes its place, else the new first.
  shown_ = pages_.empty() ? nullptr : pages_[size_t(index > 0 ? index - 1 : 0)];
}

int QwiSelector::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    // Places count from 1 for the program, so no page shown (-1) reads as 0.
    case value_id: return deliver(result, space, ints_image({active_page() + 1}, {}));
    case style_id: return deliver(result, space, ints_image({0}, {}));
    case tabrows_id:
    case imagelist_id: return qerr::domain;
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiSelector::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case value_id:
      // The range is 1 to the page count, so the 0 that a read can give is refused here, and a
      // Selector without pages refuses every number. v is tested only after the conversion has
      // succeeded.
      if (get_one_integer(value, &v) != 0 || v < 1 || v > page_count()) return qerr::domain;
      if (widget_) gui_->set_state(widget_, qwi_state::active_page, v - 1);
      else shown_ = pages_[size_t(v - 1)];
      return 0;
    // Any single integer is accepted and none is kept, which is why a read gives 0.
    case style_id: return get_one_integer(value, &v) != 0 ? qerr::domain : 0;
    case tabrows_id:
    case imagelist_id: return qerr::domain;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Page ----------------------------------------------------------------------------------

QwiPage::QwiPage(apl_task* task, const std::string& name, QwiObj* parent)
    : QwiVisctrl(task, parent), selector_(dynamic_cast<QwiSelector*>(parent)) {
  name_ = name;
  caption_ = name_caption(name, name_caption_max);
  // The sheet joins the Selector's page control as its last page.
  make_widget(qwi_widget_kind::page);
  // With a widget the page control keeps count of the sheet; entering it in the Selector's list as
  // well would hold the order in two places. selector_ is null when the parent is not a Selector.
  if (widget_) gui_->set_caption(widget_, caption_);
  else if (selector_) selector_->add_page(this);
}

void QwiPage::DeleteYourself() {
  // The page must leave the list before it goes, or the Selector would keep a dangling pointer.
  // Clearing selector_ then makes a later read of the order give 0 and a later move do nothing.
  if (selector_) selector_->remove_page(this);
  selector_ = nullptr;
  QwiVisbase::DeleteYourself();
}

void QwiPage::OpenYourself() { QwiObj::OpenYourself(); }
void QwiPage::CloseYourself(bool really) { QwiObj::CloseYourself(really); }

void QwiPage::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {order_id, font_id}) props[id] = true;
}

// A page's tab stays whatever its visibility: the flag is only kept.
int QwiPage::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    // Counts from 1; a page without a Selector, or not found in it, reads as 0.
    case order_id: return deliver(result, space, ints_image({selector_ ? selector_->index_of(this) + 1 : 0}, {}));
    case imageindex_id: return qerr::domain;
    // Show and hide are commands run by reading them: the read itself changes the flag and answers
    // with an empty matrix.
    case show_id:
      visible_ = true;
      return deliver(result, space, empty_matrix());
    case hide_id:
      visible_ = false;
      set_flags_[visible_id] = true;
      return deliver(result, space, empty_matrix());
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiPage::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case visible_id: {
      int32_t v = 0;
      if (get_one_integer(value, &v) != 0 || v < -1 || v > 1) return qerr::domain;
      // -1 is accepted like 0 and stored as not visible.
      visible_ = v == 1;
      return 0;
    }
    case order_id: {
      const uint8_t* one = value;
      // A value that does not hold exactly one item is ignored with success, not refused. A nested
      // item is unwrapped one level, and must itself give one number to have an effect.
      if (sub_count(value) != 1) return 0;
      if (sub_type(value) == ty::nested) one = sub_item(value, 0);
      double x = 0;
      uint32_t n = 0;
      if (get_n_floats(one, &x, 1, &n) != 0) return qerr::domain;
      if (n != 1) return 0;
      // A fraction rounds up before the change to counting from 0: 2 goes to index 1, and 2.3
      // becomes 3 and goes to index 2.
      if (selector_) selector_->move_page(this, static_cast<int32_t>(std::ceil(x)) - 1);
      return 0;
    }
    case imageindex_id: return qerr::domain;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Frame ---------------------------------------------------------------------------------

QwiFrame::QwiFrame(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  // Passing the name's own length means no cut, unlike a page's caption.
  caption_ = name_caption(name, name.size());
  make_widget(qwi_widget_kind::frame);
  if (widget_) gui_->set_caption(widget_, caption_);
}

void QwiFrame::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {style_id, font_id}) props[id] = true;
}

int QwiFrame::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case style_id: {
      // Style is not stored but derived from the caption: 1 when it is empty, 0 otherwise. The
      // widget's caption is preferred when there is one.
      const std::string shown = widget_ ? gui_->caption(widget_) : caption_;
      return deliver(result, space, ints_image({shown.empty() ? 1 : 0}, {}));
    }
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiFrame::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case style_id: {
      int32_t v = 0;
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      // Zero changes nothing, so it does not bring back a caption that an earlier nonzero style
      // cleared.
      if (v == 0) return 0;
      caption_.clear();
      if (widget_) gui_->set_caption(widget_, caption_);
      return 0;
    }
    case colour_id: {
      int32_t fore = 0, back = 0;
      // Decoded here to learn the first colour, while the base class still handles the whole
      // value. An error from either step ends the call before the box's own colours are pushed.
      if (const int rc = get_colour_values(value, &fore, &back)) return rc;
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      if (fore == keep_colour) return 0;
      // The first colour is the box's and its caption's; -1 and -2 a black caption.
      if (fore == follow_colour || fore == default_colour) push_colours(black, -1);
      else push_colours(fore, fore);
      return 0;
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Icon ----------------------------------------------------------------------------------

QwiIcon::QwiIcon(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  name_ = name;
  fontless_ = true;
  make_widget(qwi_widget_kind::icon);
}

void QwiIcon::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[icon_id] = true;
  // Has to follow the base call, so that nothing marked there turns the caption back on.
  props[caption_id] = false;
}

int32_t QwiIcon::resource() const { return widget_ ? gui_->state(widget_, qwi_state::icon_id) : resource_; }

int QwiIcon::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  // Gives back the number the program set, not the resource it maps to: after setting 1 this reads
  // 1, while resource() is 2.
  if (id == icon_id) return deliver(result, space, ints_image({icon_}, {}));
  return QwiVisbase::GetProperty(id, result, space);
}

int QwiIcon::SetProperty(int32_t id, const uint8_t* value) {
  if (id != icon_id) return QwiVisbase::SetProperty(id, value);
  int32_t n = 0;
  if (get_one_integer(value, &n) != 0) return qerr::domain;
  // Reached only after a successful conversion, so a refused value leaves both the number and the
  // resource as they were.
  resource_ = icon_resource(n);
  icon_ = n;
  if (widget_) {
    gui_->set_state(widget_, qwi_state::icon_id, resource_);
    // The geometry is read back after the icon is set, so the fields follow the widget; without
    // one, the fixed 32 by 32 stands in.
    pull_geometry();
  } else {
    height = width = icon_side;
  }
  return 0;
}

// --- The makers ----------------------------------------------------------------------------

namespace {

// The class number goes unused in these four makers because each is entered for a single class.
QwiObj* make_selector(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiSelector(task, name, parent);
}
QwiObj* make_page(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiPage(task, name, parent);
}
QwiObj* make_frame(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiFrame(task, name, parent);
}
QwiObj* make_icon(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiIcon(task, name, parent);
}

}  // namespace

void install_selector_controls() {
  QwiSystem::makers[qcls::selector] = make_selector;
  QwiSystem::makers[qcls::page] = make_page;
  QwiSystem::makers[qcls::frame] = make_frame;
  QwiSystem::makers[qcls::icon] = make_icon;
}

}  // namespace kova
