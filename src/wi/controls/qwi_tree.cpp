// The Tree object (see the header).
#include "wi/controls/qwi_tree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"

namespace kova {

using namespace qwi;

namespace {

namespace tid {
constexpr int32_t value = 2;
constexpr int32_t list = 11;
constexpr int32_t border = 12;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t font = 21;
constexpr int32_t count = 42;
constexpr int32_t indent = 43;
constexpr int32_t searchstring = 44;
constexpr int32_t labeledithwnd = 45;
constexpr int32_t highlightbold = 46;
constexpr int32_t highlightcut = 47;
constexpr int32_t highlightdrop = 48;
constexpr int32_t highlightselect = 49;
constexpr int32_t imagelist = 131;
constexpr int32_t imagelistuser = 132;
constexpr int32_t findnode = 291;
constexpr int32_t shownode = 292;
constexpr int32_t expand = 293;
constexpr int32_t sortchildren = 294;
constexpr int32_t getinfo = 295;
constexpr int32_t setinfo = 296;
constexpr int32_t deletenodes = 306;
constexpr int32_t ensurevisible = 308;
constexpr int32_t insertnodes = 309;
constexpr int32_t hittest = 312;
constexpr int32_t beginlabeledit = 313;
constexpr int32_t cancellabeledit = 314;
constexpr int32_t on_sel_change = 40;
}  // namespace tid

constexpr uint32_t text_max = 1023;
constexpr uint32_t word_max = 1023;

// Style bits.
constexpr int32_t no_buttons_bit = 1;
// The bits differ in sense: 1, 2, 8 and 16 switch an option off, while 4 and 128 switch one on. A
// tree with the constructor's options therefore has style 0.
constexpr int32_t no_lines_bit = 2;
constexpr int32_t root_lines_bit = 4;
constexpr int32_t keep_selection_bit = 8;
constexpr int32_t no_extra_bit = 16;
constexpr int32_t scroll_bars_bit = 128;

// The node's image numbers as stored: APL sees each + 1.
constexpr int32_t default_images[4] = {0, 0, -1, -1};

struct state_word {
  const char* word;
  uint32_t bit;
};
// In the order they are reported.
constexpr state_word state_masks[] = {
    {"highlightbold", qwi_tree_state::bold},       {"highlightcut", qwi_tree_state::cut},
    {"highlightdrop", qwi_tree_state::drop},       {"highlightselect", qwi_tree_state::selected},
    {"expanded", qwi_tree_state::expanded},        {"expandedonce", qwi_tree_state::expanded_once},
};
// These two words are kept out of state_masks because they have no state bit: states are reported
// with them when the node has children, and setting them changes nothing.
constexpr char has_children_word[] = "haschildren";
constexpr char force_parent_word[] = "forceparent";

// The attributes of "getinfo" and "setinfo", by row number.
enum class InfoAttr : int32_t {
  list, label, images, forceparent, highlightbold, highlightcut, highlightdrop, highlightselect, expanded,
  expandedonce, haschildren, wherelabel, whererow, handle,
};
constexpr const char* attribute_names[] = {
    "list",          "label",        "images",          "forceparent", "highlightbold",
    "highlightcut",  "highlightdrop", "highlightselect", "expanded",    "expandedonce",
    "haschildren",   "wherelabel",   "whererow",        "handle",
};
// The state bit of attributes 4 to 9.
constexpr uint32_t attribute_bits[] = {qwi_tree_state::bold,     qwi_tree_state::cut,      qwi_tree_state::drop,
                                       qwi_tree_state::selected, qwi_tree_state::expanded, qwi_tree_state::expanded_once};

bool is_state_attribute(InfoAttr a) { return a >= InfoAttr::highlightbold && a <= InfoAttr::expandedonce; }
// Call it only after is_state_attribute has said yes, or the index leaves the table. highlightbold
// is 4 and expanded is 8, so expanded reads attribute_bits[4].
uint32_t attribute_bit(InfoAttr a) {
  return attribute_bits[static_cast<int32_t>(a) - static_cast<int32_t>(InfoAttr::highlightbold)];
}

std::string lowered(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// sub_rank4 counts four for each axis, hence the division.
uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
// The length of axis k, without a test that the array has such an axis; callers check the rank
// first.
uint32_t axis(const uint8_t* v, uint32_t k) { return rd32(v + arr::shape + 4 * k); }
bool is_nested(const uint8_t* v) { return sub_type(v) == ty::nested; }
bool is_text(const uint8_t* v) { return sub_type(v) == ty::character; }

// A text in the display font (up to `most` characters).
int read_text(const uint8_t* v, std::string& out, uint32_t most) {
  // The buffer is sized by the shorter of the text and the limit, with two bytes to spare. The
  // minimum is taken in 64 bits so that a huge count is not cut before it is compared. The copy
  // into `out` ends at the first zero byte.
  std::vector<char> b(size_t(std::min<uint64_t>(sub_count(v), most)) + 2);
  if (const int rc = get_translated_text(v, b.data(), most)) return rc;
  out.assign(b.data());
  return 0;
}

// A word: characters only, compared lowered in the display font.
int read_word(const uint8_t* v, std::string& out) {
  if (!is_text(v)) return qerr::domain;
  if (const int rc = read_text(v, out, word_max)) return rc;
  out = lowered(out);
  return 0;
}

int read_attribute(const uint8_t* v, InfoAttr* a) {
  std::string w;
  // Whatever is wrong with the word, its type, its length or its spelling, the caller gets a
  // domain error.
  if (read_word(v, w) != 0) return qerr::domain;
  for (int32_t i = 0; i < int32_t(std::size(attribute_names)); ++i)
    if (w == attribute_names[i]) {
      *a = static_cast<InfoAttr>(i);
      return 0;
    }
  return qerr::domain;
}

// Element n (ravel order) as an integer: a number, or a nested item of one number.
int nth_integer(const uint8_t* v, uint32_t n, int32_t* out) {
  // get_nth_float reports trouble through the flag and not through its result, so the flag is
  // tested before the number is used.
  uint8_t failed = 0;
  const double d = get_nth_float(n, v, &failed);
  if (failed || !near_integer(d, out)) return qerr::domain;
  return 0;
}

std::vector<uint8_t> int_scalar(int32_t v) { return ints_image({v}, {}); }

}  // namespace

// --- The object ------------------------------------------------------------------------------

QwiTreeView::QwiTreeView(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  make_widget(qwi_widget_kind::tree);
  trees_ = gui_ ? gui_->trees() : nullptr;
  // The nodes are the widget's: without one there is no tree.
  if (!widget_ || !trees_) throw qerr::nonce;
  // Together these give style 0: buttons and lines shown, no lines at the root, the selection
  // hidden while inactive, and the extra style on.
  trees_->set_option(widget_, qwi_tree_option::show_buttons, 1);
  trees_->set_option(widget_, qwi_tree_option::show_lines, 1);
  trees_->set_option(widget_, qwi_tree_option::show_root, 0);
  trees_->set_option(widget_, qwi_tree_option::hide_inactive_selection, 1);
  trees_->set_option(widget_, qwi_tree_option::extra_style, 1);
}

// The widget outlives these members of the object: it reports to them no more.
QwiTreeView::~QwiTreeView() {
  if (widget_) trees_->hook_change(widget_, false);
}

void QwiTreeView::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  // The methods are entered here as well as the plain properties, since a method call arrives
  // through SetProperty with its arguments as the value.
  for (int32_t id : {tid::value, tid::list, tid::border, tid::style, tid::colour, tid::font, tid::count, tid::indent,
                     tid::searchstring, tid::labeledithwnd, tid::highlightbold, tid::highlightcut, tid::highlightdrop,
                     tid::highlightselect, tid::imagelist, tid::imagelistuser, tid::findnode, tid::shownode,
                     tid::expand, tid::sortchildren, tid::getinfo, tid::setinfo, tid::deletenodes,
                     tid::ensurevisible, tid::insertnodes, tid::hittest, tid::beginlabeledit, tid::cancellabeledit})
    props[id] = true;
  events[tid::on_sel_change] = true;
}

// The widget is asked to report selection changes once this event is hooked; OnSelChangeHandler
// then passes them to CheckUserEvent. The destructor takes the hook off again.
void QwiTreeView::HookCallback(int32_t event) {
  if (event == tid::on_sel_change && widget_) trees_->hook_change(widget_, true);
}

void QwiTreeView::OnSelChangeHandler() { CheckUserEvent(tid::on_sel_change); }

// SetProperty can return only a code, so a method with an answer, findnode or getinfo, leaves it
// here on the System object. A new answer replaces the one before, and without a System object it
// is dropped.
void QwiTreeView::keep_answer(std::vector<uint8_t> image) {
  if (QwiSystem* sys = system()) sys->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(image));
}

// --- Rows ------------------------------------------------------------------------------------

int32_t QwiTreeView::row_of(node* n) const { return n ? trees_->row_of(widget_, n) : 0; }

// Rows count from 1, in the order the tree lists them, and levels from 0. What APL sees as a level
// is one more than this.
int32_t QwiTreeView::level_of(int32_t row) const { return trees_->level_at(widget_, row); }

// A node's descendants follow it directly and have higher levels, so the subtree ends before the
// first row that is not deeper. With levels 0 1 2 1 0, the subtree of row 2 ends at row 3 and that
// of row 1 at row 4. A node without children gives its own row.
int32_t QwiTreeView::subtree_end(int32_t row) const {
  const int32_t count = trees_->count(widget_);
  const int32_t level = level_of(row);
  int32_t end = row;
  while (end < count && level_of(end + 1) > level) ++end;
  return end;
}

// The parent is the nearest earlier row with a lower level: with levels 0 1 2 1 0, row 4 passes
// rows 3 and 2 and stops at row 1. A top-level row has none and gives null.
QwiTreeView::node* QwiTreeView::parent_of(int32_t row) const {
  const int32_t level = level_of(row);
  if (level == 0) return nullptr;
  for (int32_t r = row - 1; r >= 1; --r)
    if (level_of(r) < level) return trees_->node_at(widget_, r);
  return nullptr;
}

// The row after the subtree is a sibling only if its level is the same. With levels 0 1 2 1 0, row
// 2 finds row 4, while row 4 meets row 5 at level 0 and gives null.
QwiTreeView::node* QwiTreeView::next_sibling(int32_t row) const {
  const int32_t after = subtree_end(row) + 1;
  if (after > trees_->count(widget_) || level_of(after) != level_of(row)) return nullptr;
  return trees_->node_at(widget_, after);
}

// Deeper rows on the way back belong to the earlier sibling's subtree and are passed over. A row
// with a lower level is the parent, so the node was its first child.
QwiTreeView::node* QwiTreeView::prev_sibling(int32_t row) const {
  const int32_t level = level_of(row);
  for (int32_t r = row - 1; r >= 1; --r) {
    const int32_t l = level_of(r);
    if (l < level) return nullptr;
    if (l == level) return trees_->node_at(widget_, r);
  }
  return nullptr;
}

// Without a parent the scan starts before row 1 at level 0 and collects the top-level nodes of the
// whole tree. With one it starts after the parent's row and stops at the first row above the
// children's level. A parent with no row has no children.
std::vector<QwiTreeView::node*> QwiTreeView::children_of(node* parent) const {
  std::vector<node*> out;
  const int32_t count = trees_->count(widget_);
  int32_t row = 0, level = 0;
  if (parent) {
    row = row_of(parent);
    if (row == 0) return out;
    level = level_of(row) + 1;
  }
  for (int32_t r = row + 1; r <= count; ++r) {
    const int32_t l = level_of(r);
    if (l < level) break;
    if (l == level) out.push_back(trees_->node_at(widget_, r));
  }
  return out;
}

// Adds the node's own row and then its descendants down to `depth` levels, to what is already in
// `rows`. With levels 0 1 2 1 0, row 1 gives row 1 at depth 0, rows 1 2 4 at depth 1 and rows 1 to
// 4 at any negative depth.
void QwiTreeView::subtree_rows(int32_t row, int32_t depth, std::vector<int32_t>& rows) const {
  rows.push_back(row);
  if (depth == 0) return;
  const int32_t count = trees_->count(widget_);
  const int32_t level = level_of(row);
  for (int32_t r = row + 1; r <= count; ++r) {
    const int32_t l = level_of(r);
    if (l <= level) break;
    if (depth < 0 || l - level <= depth) rows.push_back(r);
  }
}

// --- Ids and states --------------------------------------------------------------------------

int32_t QwiTreeView::get_node_id(node* n) const { return trees_->data(n); }

// Id 0 asks for a number: one above the highest given so far. An id of the program's own raises
// that mark too, so after 5 a 0 becomes 6. Deleting nodes does not lower the mark, and an explicit
// id is not compared with those in use.
void QwiTreeView::set_node_id(node* n, int32_t id) {
  if (id == 0) id = highest_id_ + 1;
  trees_->set_data(n, id);
  highest_id_ = std::max(highest_id_, id);
}

// Walks the rows from the top, so the cost grows with the tree, and if two nodes share an id the
// upper one is found. Null means no node has it; some callers refuse that and others skip it.
QwiTreeView::node* QwiTreeView::find_node_by_id(int32_t id) const {
  const int32_t count = trees_->count(widget_);
  for (int32_t r = 1; r <= count; ++r) {
    node* n = trees_->node_at(widget_, r);
    if (trees_->data(n) == id) return n;
  }
  return nullptr;
}

uint32_t QwiTreeView::get_node_state(node* n) const {
  uint32_t bits = 0;
  // When the widget cannot tell the state, the node counts as having no bits set.
  return trees_->state(widget_, n, &bits) ? bits : 0;
}

// `mask` picks the bits to change and `state` gives their new values; bits outside the mask keep
// theirs.
void QwiTreeView::set_node_state(node* n, uint32_t mask, uint32_t state) { trees_->set_state(widget_, n, mask, state); }

int QwiTreeView::set_node_state_from_string(node* n, std::string word) {
  word = lowered(std::move(word));
  bool clear = false;
  std::string rest = word;
  // A leading minus clears the state the word names: -expanded takes the expanded bit away.
  if (!rest.empty() && rest[0] == '-') {
    clear = true;
    rest.erase(0, 1);
  }
  for (const state_word& s : state_masks)
    if (rest == s.word) {
      set_node_state(n, s.bit, clear ? 0 : s.bit);
      return 0;
    }
  // These words come back in a node's own list of states, so they must be accepted for a listing
  // to be written again, although they set nothing.
  if (rest == has_children_word || rest == force_parent_word) return 0;
  if (rest.size() > 1 && rest[0] == '?' && rest.compare(1, std::string::npos, force_parent_word) == 0) return 0;
  return qerr::domain;
}

int QwiTreeView::set_node_state_from_strings(node* n, const uint8_t* value) {
  // Nothing at all names no state.
  if (sub_count(value) == 0) return 0;
  if (is_text(value)) {
    std::string w;
    if (const int rc = read_text(value, w, word_max)) return rc;
    return set_node_state_from_string(n, w);
  }
  // A list of words may be a scalar or a vector. The words are applied one by one, so those before
  // a faulty word stay in effect when it ends the call with an error.
  if (!is_nested(value) || rank_of(value) > 1) return qerr::domain;
  const uint64_t count = sub_count(value);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* item = sub_item(value, i);
    if (!is_text(item)) return qerr::domain;
    std::string w;
    if (const int rc = read_text(item, w, word_max)) return rc;
    if (const int rc = set_node_state_from_string(n, w)) return rc;
  }
  return 0;
}

// Makes the given nodes the full set that has the state: other nodes lose it. The ids may come as
// a scalar, a vector or a matrix of one row, and an empty list clears the state everywhere.
int QwiTreeView::set_tree_nodes_state(const uint8_t* value, uint32_t mask) {
  const uint32_t rank = rank_of(value);
  if (rank > 2 || (rank == 2 && axis(value, 0) != 1)) return qerr::rank;
  const uint64_t n = sub_count(value);
  // The ids are read completely before a node is touched, so one bad item leaves the states as
  // they were.
  std::vector<int32_t> ids;
  ids.reserve(size_t(n));
  for (uint64_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (const int rc = nth_integer(value, static_cast<uint32_t>(i), &id)) return rc;
    ids.push_back(id);
  }
  const int32_t count = trees_->count(widget_);
  for (int32_t r = 1; r <= count; ++r) {
    node* nd = trees_->node_at(widget_, r);
    // Old holders are cleared before the new ones are set; the other way round would wipe the
    // states just given. Only nodes that have the bit are written to.
    if (get_node_state(nd) & mask) set_node_state(nd, mask, 0);
  }
  for (int32_t id : ids)
    if (node* nd = find_node_by_id(id)) set_node_state(nd, mask, mask);
  return 0;
}

// The ids come in row order and not in the order in which the states were given.
std::vector<int32_t> QwiTreeView::tree_nodes_for_state(uint32_t mask) const {
  std::vector<int32_t> ids;
  const int32_t count = trees_->count(widget_);
  for (int32_t r = 1; r <= count; ++r) {
    node* n = trees_->node_at(widget_, r);
    if (get_node_state(n) & mask) ids.push_back(get_node_id(n));
  }
  return ids;
}

std::vector<std::string> QwiTreeView::state_strings_for_node(node* n) const {
  std::vector<std::string> words;
  const uint32_t bits = get_node_state(n);
  // expandedonce is left out of the words, though it can be set by word and read through getinfo.
  for (const state_word& s : state_masks)
    if (s.bit != qwi_tree_state::expanded_once && (bits & s.bit)) words.emplace_back(s.word);
  const bool children = trees_->has_children(widget_, n);
  if (children) words.emplace_back(has_children_word);
  if (children) words.emplace_back(force_parent_word);
  return words;
}

std::vector<uint8_t> QwiTreeView::states_image(node* n) const {
  const std::vector<std::string> words = state_strings_for_node(n);
  // A node without states gives an empty vector whose prototype is an empty text, so it stays a
  // nested list of words.
  if (words.empty()) return empty_nested({0}, text_image({}));
  std::vector<std::vector<uint8_t>> items;
  items.reserve(words.size());
  for (const std::string& w : words) items.push_back(text_image(display_to_internal(w.c_str())));
  return nested_image(items, {static_cast<uint32_t>(items.size())});
}

// --- Inserting rows --------------------------------------------------------------------------

int QwiTreeView::insert_nodes(node* parent, InsertWhere where, node* after, const uint8_t* value) {
  // Rows must be nested since each holds a text beside its numbers. A row has 3 to 5 columns: id,
  // level, text, image numbers and states.
  if (!is_nested(value)) {
    // An empty matrix of rows inserts nothing, whatever its type.
    if (rank_of(value) == 2 && axis(value, 0) == 0 && axis(value, 1) >= 3 && axis(value, 1) <= 5) return 0;
    return qerr::domain;
  }
  uint32_t rows = 0, columns = 0;
  // A plain vector is one row, its length being the number of columns.
  if (rank_of(value) == 1) {
    rows = 1;
    columns = axis(value, 0);
  } else if (rank_of(value) == 2) {
    rows = axis(value, 0);
    columns = axis(value, 1);
  } else {
    return qerr::domain;
  }
  if (columns < 3 || columns > 5) return qerr::domain;
  struct step {
    node* n;
    int32_t level;
  };
  // The stack is the path from `parent` to the node inserted last, with levels rising from bottom
  // to top. A new row pops entries at its own level or deeper; what is then on top is its parent.
  std::vector<step> stack;
  int32_t base = 0;
  node* sibling = after;
  for (uint32_t r = 0; r < rows; ++r) {
    auto item = [&](uint32_t c) { return sub_item(value, uint64_t(r) * columns + c); };
    int32_t id = 0, level = 0;
    std::string text;
    // Each row is read just before it is inserted, so an error in a later row leaves the earlier
    // rows in the tree.
    if (const int rc = get_one_integer(item(0), &id)) return rc;
    if (const int rc = get_one_integer(item(1), &level)) return rc;
    if (const int rc = read_text(item(2), text, text_max)) return rc;
    if (r == 0) {
      // The first row fixes which level means a child of `parent`, so only differences between
      // levels matter. Rows at levels 3 4 3 give a base of 2: the first and third go under
      // `parent`, the second under the first.
      base = level - 1;
      stack.push_back({parent, base});
    }
    while (!stack.empty() && stack.back().level >= level) stack.pop_back();
    // A row above the first row's level empties the stack and is inserted without a parent node.
    node* under = stack.empty() ? nullptr : stack.back().n;
    node* n = nullptr;
    // Only rows at the first row's level are placed by `where`; deeper rows become the last child
    // of the row above them.
    if (level == base + 1) {
      switch (where) {
        case InsertWhere::first:
          // Just the first such row goes in front; from then on rows follow their predecessor.
          // Putting each in front would turn A B C into C B A.
          n = trees_->add_child_first(widget_, under, text);
          where = InsertWhere::after;
          sibling = n;
          break;
        case InsertWhere::last: n = trees_->add_child(widget_, under, text); break;
        // The row goes before the first child whose text is equal or greater, compared byte by
        // byte, or at the end if there is none. Children already there are not reordered, and an
        // equal text lands after the new one.
        case InsertWhere::sorted: {
          node* before = nullptr;
          for (node* c : children_of(under))
            if (trees_->text(c) >= text) {
              before = c;
              break;
            }
          n = before ? trees_->insert_before(widget_, before, text) : trees_->add_child(widget_, under, text);
          break;
        }
        case InsertWhere::after: {
          // There is a call to insert before a node but this place is after one, so the next
          // sibling is looked up; a sibling that is the last has none and the row is appended.
          // Moving `sibling` on keeps several rows in the order given.
          const int32_t at = row_of(sibling);
          node* next = at ? next_sibling(at) : nullptr;
          n = next ? trees_->insert_before(widget_, next, text) : trees_->add_child(widget_, under, text);
          sibling = n;
          break;
        }
      }
    } else {
      n = trees_->add_child(widget_, under, text);
    }
    if (!n) return qerr::no_memory;
    // This goes through set_node_id, so a row with id 0 gets the next free number.
    set_node_id(n, id);
    // The defaults 0 0 -1 -1 are seen in APL as 1 1 0 0.
    trees_->set_images(n, default_images);
    stack.push_back({n, level});
    if (columns >= 4) {
      int32_t images[4];
      uint32_t got = 0;
      // The image numbers are read for their errors alone; the node keeps the default images set
      // above.
      if (const int rc = get_n_integers(item(3), images, 4, &got)) return rc;
    }
    if (columns == 5) {
      // States come last, when the node exists; a faulty word returns an error with the node
      // already inserted.
      if (const int rc = set_node_state_from_strings(n, item(4))) return rc;
    }
  }
  return 0;
}

// --- The listing -----------------------------------------------------------------------------

std::vector<uint8_t> QwiTreeView::listing() const {
  const int32_t count = trees_->count(widget_);
  // The empty answer keeps its five columns, and being nested with no rows it can be written back
  // through insert_nodes without inserting a thing.
  if (count == 0) return empty_nested({0, 5}, int_scalar(0));
  std::vector<std::vector<uint8_t>> cells;
  cells.reserve(size_t(count) * 5);
  for (int32_t r = 1; r <= count; ++r) {
    node* n = trees_->node_at(widget_, r);
    int32_t images[4];
    trees_->images(n, images);
    cells.push_back(int_scalar(get_node_id(n)));
    // Levels are given from 1. insert_nodes takes its base from the first row, so these rows can
    // be handed back to it as they are.
    cells.push_back(int_scalar(level_of(r) + 1));
    cells.push_back(text_image(display_to_internal(trees_->text(n).c_str())));
    cells.push_back(ints_image({images[0] + 1, images[1] + 1, images[2] + 1, images[3] + 1}, {4}));
    cells.push_back(states_image(n));
  }
  return nested_image(cells, {static_cast<uint32_t>(count), 5});
}

// --- Style -----------------------------------------------------------------------------------

int QwiTreeView::style() const {
  auto on = [&](qwi_tree_option o) { return trees_->option(widget_, o) != 0; };
  int32_t bits = 0;
  if (!on(qwi_tree_option::show_buttons)) bits |= no_buttons_bit;
  if (!on(qwi_tree_option::show_lines)) bits |= no_lines_bit;
  if (on(qwi_tree_option::show_root)) bits |= root_lines_bit;
  if (!on(qwi_tree_option::hide_inactive_selection)) bits |= keep_selection_bit;
  // The scroll-bar bit is reported only while the extra style is off: 144, which is 128 + 16,
  // reads back as 144, but 128 alone reads as 0.
  if (!on(qwi_tree_option::extra_style)) {
    bits |= no_extra_bit;
    if (on(qwi_tree_option::scroll_bars)) bits |= scroll_bars_bit;
  }
  return bits;
}

// The options are all written from the one number, so a bit left out resets its option. Style 5
// hides the buttons and shows root lines, with drawn lines, hidden inactive selection and extra
// style on.
int QwiTreeView::set_style(int32_t bits) {
  trees_->set_option(widget_, qwi_tree_option::show_buttons, (bits & no_buttons_bit) == 0);
  trees_->set_option(widget_, qwi_tree_option::show_lines, (bits & no_lines_bit) == 0);
  trees_->set_option(widget_, qwi_tree_option::show_root, (bits & root_lines_bit) != 0);
  trees_->set_option(widget_, qwi_tree_option::hide_inactive_selection, (bits & keep_selection_bit) == 0);
  trees_->set_option(widget_, qwi_tree_option::extra_style, (bits & no_extra_bit) == 0);
  trees_->set_option(widget_, qwi_tree_option::scroll_bars, (bits & scroll_bars_bit) != 0);
  return 0;
}

// --- Properties ------------------------------------------------------------------------------

int QwiTreeView::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  // When the image is larger than the space, the size it needs is noted on the task before deliver
  // gives its return code.
  auto give = [&](const std::vector<uint8_t>& image) {
    if (image.size() > space && task_) {
      task_->size_needed_ = static_cast<uint32_t>(image.size());
      task_->more_data_ = true;
    }
    return deliver(result, space, image);
  };
  switch (id) {
    case tid::value: {
      node* n = trees_->selected(widget_);
      return give(int_scalar(n ? get_node_id(n) : 0));
    }
    case tid::list: return give(listing());
    case tid::border: return give(int_scalar(trees_->option(widget_, qwi_tree_option::border) != 0 ? 1 : 0));
    case tid::style: return give(int_scalar(style()));
    case tid::count: {
      const int32_t n = trees_->count(widget_);
      // The widget's count of fully visible rows is capped by the number of nodes, so a tall pane
      // with three nodes gives at most 3 3.
      return give(ints_image({n, std::min(n, trees_->rows_fully_visible(widget_))}, {2}));
    }
    case tid::indent: {
      double x = 0, y = 0;
      GetObjectScale(&x, &y, false);
      return give(floats_image({trees_->option(widget_, qwi_tree_option::indent) / x}, {}));
    }
    case tid::highlightbold:
    case tid::highlightcut:
    case tid::highlightdrop:
    case tid::highlightselect: {
      // Indexed by the distance from highlightbold, so this order must follow the four property
      // numbers: highlightcut is 47 - 46 = 1, the cut bit.
      static constexpr uint32_t bits[] = {qwi_tree_state::bold, qwi_tree_state::cut, qwi_tree_state::drop,
                                          qwi_tree_state::selected};
      const std::vector<int32_t> ids = tree_nodes_for_state(bits[id - tid::highlightbold]);
      return give(ints_image(ids, {static_cast<uint32_t>(ids.size())}));
    }
    // These have no value to read. The answers of findnode and getinfo go out through keep_answer
    // when they are set.
    case tid::searchstring:
    case tid::labeledithwnd:
    case tid::imagelist:
    case tid::imagelistuser:
    case tid::findnode:
    case tid::shownode:
    case tid::expand:
    case tid::sortchildren:
    case tid::getinfo:
    case tid::setinfo:
    case tid::deletenodes:
    case tid::ensurevisible:
    case tid::insertnodes:
    case tid::hittest:
    case tid::beginlabeledit:
    case tid::cancellabeledit: return qerr::domain;
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiTreeView::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case tid::value: {
      int32_t v = 0;
      if (const int rc = get_one_integer(value, &v)) return rc;
      // An id that no node has is no error here: null is passed to select.
      trees_->select(widget_, find_node_by_id(v));
      return 0;
    }
    case tid::list:
      // The old nodes go before the new value is looked at. If the value is then refused, the tree
      // holds at most the rows that came before the fault.
      trees_->clear(widget_);
      return insert_nodes(nullptr, InsertWhere::last, nullptr, value);
    case tid::border: {
      int32_t v = 0;
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      trees_->set_option(widget_, qwi_tree_option::border, v);
      return 0;
    }
    case tid::style: {
      int32_t v = 0;
      if (const int rc = get_one_integer(value, &v)) return rc;
      return set_style(v);
    }
    case tid::colour: {
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      // A negative colour is a code and not a colour: the foreground becomes black, the background
      // white.
      push_colours(f < 0 ? 0 : f, b < 0 ? 0xFFFFFF : b);
      return 0;
    }
    case tid::indent: {
      // One number, alone or as the one item of the numbers given.
      if (is_text(value)) return qerr::domain;
      if (sub_count(value) != 1) return qerr::length;
      uint8_t failed = 0;
      // Read as a number with a fraction, since the unit may be larger than a pixel; the product
      // is cut to whole pixels, so 1.5 at a scale of 13 is stored as 19.
      const double f = get_nth_float(0, value, &failed);
      if (failed) return qerr::domain;
      double x = 0, y = 0;
      GetObjectScale(&x, &y, false);
      trees_->set_option(widget_, qwi_tree_option::indent, static_cast<int32_t>(f * x));
      return 0;
    }
    case tid::highlightbold: return set_tree_nodes_state(value, qwi_tree_state::bold);
    case tid::highlightcut: return set_tree_nodes_state(value, qwi_tree_state::cut);
    case tid::highlightdrop: return set_tree_nodes_state(value, qwi_tree_state::drop);
    case tid::highlightselect: return set_tree_nodes_state(value, qwi_tree_state::selected);
    case tid::findnode: return find_node(value);
    case tid::shownode: return show_node(value);
    case tid::expand: return expand_node(value);
    case tid::getinfo: return get_info(value);
    case tid::setinfo: return set_info(value);
    case tid::deletenodes: return delete_nodes(value);
    case tid::ensurevisible: {
      int32_t v = 0;
      if (const int rc = get_one_integer(value, &v)) return rc;
      node* n = find_node_by_id(v);
      // Unlike value, this refuses an id it cannot find.
      if (!n) return qerr::domain;
      trees_->make_visible(widget_, n);
      return 0;
    }
    case tid::insertnodes: return insert_method(value);
    case tid::imagelist:
    case tid::imagelistuser:
    case tid::sortchildren:
    case tid::hittest:
    case tid::beginlabeledit:
    case tid::cancellabeledit: return qerr::domain;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Methods ---------------------------------------------------------------------------------

int QwiTreeView::find_node(const uint8_t* value) {
  std::string word;
  node* n = nullptr;
  // A bare word asks about the tree as a whole; the forms that start from a node come as a pair of
  // word and id.
  if (is_text(value)) {
    if (read_word(value, word) != 0) return qerr::domain;
    if (word == "root") n = trees_->node_at(widget_, 1);
    else if (word == "firstvisible") n = trees_->top_item(widget_);
    else if (word == "drop") n = trees_->drop_target(widget_);
    else if (word == "select") n = trees_->selected(widget_);
    else return qerr::domain;
    // No such node is an answer, 0, and not an error; only a bad word or an unknown id in the
    // question is refused.
    keep_answer(int_scalar(n ? get_node_id(n) : 0));
    return 0;
  }
  if (!is_nested(value) || rank_of(value) != 1 || sub_count(value) != 2) return qerr::domain;
  if (read_word(sub_item(value, 0), word) != 0) return qerr::domain;
  int32_t id = 0;
  if (get_one_integer(sub_item(value, 1), &id) != 0) return qerr::domain;
  static constexpr const char* with_id[] = {"parent", "child", "next", "prev", "nextvisible", "prevvisible",
                                            "children"};
  // The word is checked before the id is looked up, which lets the last branch below take
  // prevvisible without naming it.
  if (std::find_if(std::begin(with_id), std::end(with_id), [&](const char* w) { return word == w; }) ==
      std::end(with_id))
    return qerr::domain;
  node* of = find_node_by_id(id);
  if (!of) return qerr::domain;
  const int32_t row = row_of(of);
  if (word == "children") {
    // This one word answers with a vector, empty for a node without children, and so returns
    // before the shared scalar answer.
    std::vector<int32_t> ids;
    for (node* c : children_of(of)) ids.push_back(get_node_id(c));
    keep_answer(ints_image(ids, {static_cast<uint32_t>(ids.size())}));
    return 0;
  }
  const int32_t count = trees_->count(widget_);
  if (word == "parent") {
    n = parent_of(row);
  } else if (word == "child") {
    // The first child, if there is one, is the very next row, one level deeper; no scan is needed.
    if (row < count && level_of(row + 1) == level_of(row) + 1) n = trees_->node_at(widget_, row + 1);
  } else if (word == "next") {
    n = next_sibling(row);
  } else if (word == "prev") {
    n = prev_sibling(row);
  } else if (word == "nextvisible") {
    // The search starts only from a node that is itself shown, and passes over rows that are not,
    // such as those in a collapsed branch. The test of n ends the loop at the first hit.
    if (trees_->shown(widget_, of))
      for (int32_t r = row + 1; r <= count && !n; ++r)
        if (node* c = trees_->node_at(widget_, r); trees_->shown(widget_, c)) n = c;
  } else {
    if (trees_->shown(widget_, of))
      for (int32_t r = row - 1; r >= 1 && !n; --r)
        if (node* c = trees_->node_at(widget_, r); trees_->shown(widget_, c)) n = c;
  }
  keep_answer(int_scalar(n ? get_node_id(n) : 0));
  return 0;
}

int QwiTreeView::show_node(const uint8_t* value) {
  if (!is_nested(value) || rank_of(value) != 1 || sub_count(value) != 2) return qerr::domain;
  std::string word;
  if (read_word(sub_item(value, 0), word) != 0) return qerr::domain;
  if (word != "select" && word != "drop" && word != "firstvisible") return qerr::domain;
  const uint8_t* which = sub_item(value, 1);
  node* n = nullptr;
  bool none = false;
  // The second item is the word none or an id. None and id 0 both leave n null, which select and
  // drop pass on to the widget.
  if (is_text(which)) {
    std::string w;
    if (read_word(which, w) != 0 || w != "none") return qerr::domain;
    none = true;
  } else {
    int32_t id = 0;
    if (get_one_integer(which, &id) != 0) return qerr::domain;
    none = id == 0;
    if (!none) {
      n = find_node_by_id(id);
      if (!n) return qerr::domain;
    }
  }
  if (word == "select") {
    trees_->select(widget_, n);
  } else if (word == "drop") {
    trees_->set_drop_target(widget_, n);
  } else {
    // The top of the pane must be some node, so none is refused for firstvisible.
    if (none) return qerr::domain;
    trees_->set_top_item(widget_, n);
  }
  return 0;
}

int QwiTreeView::expand_node(const uint8_t* value) {
  if (!is_nested(value) || rank_of(value) != 1 || sub_count(value) != 2) return qerr::domain;
  std::string word;
  if (read_word(sub_item(value, 0), word) != 0) return qerr::domain;
  int32_t id = 0;
  if (get_one_integer(sub_item(value, 1), &id) != 0) return qerr::domain;
  node* n = find_node_by_id(id);
  if (!n) return qerr::domain;
  // The first flag opens or closes the node, the second extends that to the whole branch under it;
  // toggle turns round the present state of the node alone.
  if (word == "expand") trees_->expand(widget_, n, true, false);
  else if (word == "collapse") trees_->expand(widget_, n, false, false);
  else if (word == "toggle") trees_->expand(widget_, n, !trees_->expanded(widget_, n), false);
  else if (word == "expandbranch") trees_->expand(widget_, n, true, true);
  else if (word == "collapsebranch") trees_->expand(widget_, n, false, true);
  else if (word != "collapsereset") return qerr::domain;
  return 0;
}

int QwiTreeView::delete_nodes(const uint8_t* value) {
  const uint64_t n = sub_count(value);
  for (uint64_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (const int rc = nth_integer(value, static_cast<uint32_t>(i), &id)) return rc;
    // The node is looked up anew for each id, after the removals before it, so an id that went
    // with its parent is not found and is skipped like an unknown one. A faulty item ends the call
    // but does not bring removed nodes back.
    if (node* nd = find_node_by_id(id)) trees_->remove(widget_, nd);
  }
  return 0;
}

int QwiTreeView::insert_method(const uint8_t* value) {
  // The three items are the parent (an id or root), the place among its children (a word, or the
  // id of the sibling to follow) and the rows.
  if (!is_nested(value) || rank_of(value) != 1 || sub_count(value) != 3) return qerr::domain;
  const uint8_t* p = sub_item(value, 0);
  const uint8_t* at = sub_item(value, 1);
  node* parent = nullptr;
  if (is_text(p)) {
    std::string w;
    // For root the parent stays null, which insert_nodes takes as the top level.
    if (read_word(p, w) != 0 || w != "root") return qerr::domain;
  } else {
    int32_t id = 0;
    if (get_one_integer(p, &id) != 0) return qerr::domain;
    parent = find_node_by_id(id);
    if (!parent) return qerr::domain;
  }
  InsertWhere where = InsertWhere::last;
  node* after = nullptr;
  if (is_text(at)) {
    std::string w;
    if (read_word(at, w) != 0) return qerr::domain;
    if (w == "first") where = InsertWhere::first;
    else if (w == "last") where = InsertWhere::last;
    else if (w == "sort") where = InsertWhere::sorted;
    else return qerr::domain;
  } else {
    int32_t id = 0;
    if (get_one_integer(at, &id) != 0) return qerr::domain;
    // An id here means a place after that node, so an unknown one is refused before a row is
    // inserted.
    after = find_node_by_id(id);
    if (!after) return qerr::domain;
    where = InsertWhere::after;
  }
  return insert_nodes(parent, where, after, sub_item(value, 2));
}

int QwiTreeView::get_info(const uint8_t* value) {
  if (!is_nested(value) || rank_of(value) != 1) return qerr::domain;
  const uint64_t items = sub_count(value);
  if (items != 2 && items != 3) return qerr::length;
  InfoAttr attr{};
  if (read_attribute(sub_item(value, 0), &attr) != 0) return qerr::domain;
  // A third item does two things: it sets how far below each node to go, and it puts id and level
  // in front of each row of the answer. Depth 0 therefore still adds the two columns.
  const bool with_depth = items == 3;
  int32_t depth = 0;
  if (with_depth) {
    if (const int rc = get_one_integer(sub_item(value, 2), &depth)) return rc;
    // Every depth below -1 walks as -1 does: the whole subtree.
    if (depth < -1) depth = -1;
  }
  const uint8_t* ids = sub_item(value, 1);
  std::vector<int32_t> rows;
  const uint64_t n = sub_count(ids);
  for (uint64_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (const int rc = nth_integer(ids, static_cast<uint32_t>(i), &id)) return rc;
    node* nd = find_node_by_id(id);
    if (!nd) return qerr::domain;
    // Each id adds its own rows, so a node asked for twice, or under a parent also asked for,
    // appears more than once. An unknown id ends the call before an answer is kept.
    subtree_rows(row_of(nd), depth, rows);
  }
  const uint32_t count = static_cast<uint32_t>(rows.size());
  double x = 0, y = 0;
  GetObjectScale(&x, &y, false);
  auto node_of = [&](int32_t row) { return trees_->node_at(widget_, row); };
  switch (attr) {
    case InfoAttr::list:
    case InfoAttr::label: {
      const bool list = attr == InfoAttr::list;
      std::vector<std::vector<uint8_t>> cells;
      cells.reserve(size_t(count) * 5);
      for (int32_t r : rows) {
        node* nd = node_of(r);
        if (with_depth) {
          cells.push_back(int_scalar(get_node_id(nd)));
          cells.push_back(int_scalar(level_of(r) + 1));
        }
        cells.push_back(text_image(display_to_internal(trees_->text(nd).c_str())));
        if (list) {
          int32_t im[4];
          trees_->images(nd, im);
          cells.push_back(ints_image({im[0] + 1, im[1] + 1, im[2] + 1, im[3] + 1}, {4}));
          cells.push_back(states_image(nd));
        }
      }
      // A list row has text, images and states, a label row only the text, and a depth adds two.
      // List with depth thus has 5 columns in the same order as the list property.
      const uint32_t columns = (list ? 3 : 1) + (with_depth ? 2 : 0);
      std::vector<uint32_t> shape = {count, columns};
      if (!list && !with_depth) shape = {count};
      // No ids, no cells: the empty answer still has the shape worked out for the attribute.
      if (count == 0) {
        keep_answer(empty_nested(shape, int_scalar(0)));
        return 0;
      }
      keep_answer(nested_image(cells, shape));
      return 0;
    }
    case InfoAttr::wherelabel:
    case InfoAttr::whererow: {
      std::vector<double> v;
      for (int32_t r : rows) {
        node* nd = node_of(r);
        if (with_depth) {
          v.push_back(get_node_id(nd));
          v.push_back(level_of(r) + 1);
        }
        const qwi_rect q = trees_->node_rect(widget_, nd, attr == InfoAttr::wherelabel);
        // The widget's pixels are turned into the object's units: top and height by the vertical
        // scale, left and width by the horizontal.
        v.insert(v.end(), {q.top / y, q.left / x, q.height / y, q.width / x});
      }
      // Four columns for the rectangle, six with id and level; v must hold exactly count times
      // that many numbers.
      keep_answer(floats_image(v, {count, with_depth ? 6u : 4u}));
      return 0;
    }
    default: break;
  }
  // The integer attributes: one number a node, or four for the images.
  std::vector<int32_t> v;
  const bool images = attr == InfoAttr::images;
  for (int32_t r : rows) {
    node* nd = node_of(r);
    if (with_depth) {
      v.push_back(get_node_id(nd));
      v.push_back(level_of(r) + 1);
    }
    if (images) {
      int32_t im[4];
      trees_->images(nd, im);
      v.insert(v.end(), {im[0] + 1, im[1] + 1, im[2] + 1, im[3] + 1});
    } else if (attr == InfoAttr::haschildren) {
      v.push_back(trees_->has_children(widget_, nd) ? 1 : 0);
    } else if (is_state_attribute(attr)) {
      v.push_back((get_node_state(nd) & attribute_bit(attr)) != 0 ? 1 : 0);
    } else {
      v.push_back(0);  // forceparent, handle
    }
  }
  // With one number a node the answer is a vector; images, or a depth, make it a matrix: images
  // with depth have 4 + 2 = 6 columns.
  const uint32_t per = (images ? 4 : 1) + (with_depth ? 2 : 0);
  if (per == 1) keep_answer(ints_image(v, {count}));
  else keep_answer(ints_image(v, {count, per}));
  return 0;
}

namespace {

// Where the values of one node of "setinfo" are: `values` row or element
// `index` (separate values), or the columns after the id of the data's
// vector or of its row `index` (ids inside the data).
struct info_source {
  const uint8_t* values;
  uint32_t index;
  bool inside;
};

// The items of a nested row of `columns` items starting at `first`, as pointers.
int row_items(const info_source& s, uint32_t want, std::vector<const uint8_t*>& out) {
  const uint8_t* v = s.values;
  const uint32_t rank = rank_of(v);
  if (rank > 2) return qerr::rank;
  if (!is_nested(v)) return qerr::domain;
  uint64_t first = 0, n = 0;
  if (s.inside) {
    if (rank == 2) {
      // The first column is the id, so it is left out of the count and skipped: row 1 of a matrix
      // with 4 columns gives n = 3 and items 5 to 7.
      n = axis(v, 1) - 1;
      first = uint64_t(s.index) * axis(v, 1) + 1;
    } else {
      n = sub_count(v) - 1;
      first = 1;
    }
  } else if (rank == 2) {
    // There are more ids than rows of values; this node has none.
    if (s.index >= axis(v, 0)) return qerr::length;
    n = axis(v, 1);
    first = uint64_t(s.index) * axis(v, 1);
  } else {
    n = sub_count(v);  // the same row serves every id
  }
  if (n != want) return qerr::length;
  for (uint64_t i = 0; i < n; ++i) out.push_back(sub_item(v, first + i));
  return 0;
}

// One number of the node: element `index` of a vector, or a scalar for every
// id (separate values); the element or column after the id (inside).
int one_number(const info_source& s, int32_t* out) {
  const uint8_t* v = s.values;
  const uint32_t rank = rank_of(v);
  if (s.inside) {
    if (rank == 2) {
      if (axis(v, 1) < 2) return qerr::length;
      // Column 1 of the node's row in ravel order: with 2 columns, row 2 reads element 5. Further
      // columns are not looked at.
      return nth_integer(v, s.index * axis(v, 1) + 1, out);
    }
    if (sub_count(v) < 2) return qerr::length;
    return nth_integer(v, 1, out);
  }
  if (rank > 1) return qerr::rank;
  // A scalar ignores the index, so one number can set many nodes; a vector must reach as far as
  // the ids do.
  if (rank == 0) return nth_integer(v, 0, out);
  if (s.index >= sub_count(v)) return qerr::length;
  return nth_integer(v, s.index, out);
}

}  // namespace

int QwiTreeView::set_info(const uint8_t* value) {
  // Two items are the attribute and data with the ids inside; three are the attribute, the ids and
  // the values apart.
  if (!is_nested(value) || rank_of(value) > 1) return qerr::length;
  const uint64_t items = sub_count(value);
  if (items != 2 && items != 3) return qerr::length;
  InfoAttr attr{};
  if (read_attribute(sub_item(value, 0), &attr) != 0) return qerr::domain;

  // Sets the attribute for one node and returns its error code. Whether the code goes further
  // depends on the form: the single-node form below returns it, the loops over several nodes go on
  // without it.
  auto set_one = [&](int32_t id, const info_source& s) -> int {
    node* n = find_node_by_id(id);
    if (!n) return qerr::domain;
    switch (attr) {
      case InfoAttr::list: {
        std::vector<const uint8_t*> row;
        if (const int rc = row_items(s, 3, row)) return rc;
        std::string text;
        if (const int rc = read_text(row[0], text, text_max)) return rc;
        // The text and image numbers are checked before the node is changed. The states are not: a
        // faulty state word is found when the new text is already in place.
        if (rank_of(row[1]) != 1) return qerr::rank;
        int32_t images[4];
        uint32_t got = 0;
        if (const int rc = get_n_integers(row[1], images, 4, &got)) return rc;
        if (got != 4) return qerr::length;
        trees_->set_text(widget_, n, text);
        trees_->set_images(n, default_images);
        return set_node_state_from_strings(n, row[2]);
      }
      case InfoAttr::label: {
        const uint8_t* v = s.values;
        const uint8_t* t = nullptr;
        if (s.inside) {
          if (!is_nested(v)) return qerr::domain;
          if (rank_of(v) == 2) {
            // Inside the data the label is the column after the id, so a row needs at least two
            // columns.
            if (axis(v, 1) < 2) return qerr::length;
            t = sub_item(v, uint64_t(s.index) * axis(v, 1) + 1);
          } else {
            if (sub_count(v) < 2) return qerr::length;
            t = sub_item(v, 1);
          }
        } else if (is_text(v) && rank_of(v) <= 1) {
          t = v;  // one text for every id
        } else if (is_nested(v) && rank_of(v) == 1) {
          // A vector of texts holds one for each id, and a list shorter than the ids has none for
          // the later ones.
          if (s.index >= sub_count(v)) return qerr::length;
          t = sub_item(v, s.index);
        } else {
          return qerr::rank;
        }
        std::string text;
        if (const int rc = read_text(t, text, text_max)) return rc;
        trees_->set_text(widget_, n, text);
        return 0;
      }
      case InfoAttr::images: {
        const uint8_t* v = s.values;
        const uint32_t rank = rank_of(v);
        if (rank > 2) return qerr::rank;
        int32_t k = 0;
        // Finds the four numbers by position: after the id when inside, so from column 1; in
        // separate values, row `index` of a four-column matrix, where index 2 reads elements 8 to
        // 11; or one list of four that serves each id.
        for (uint32_t i = 0; i < 4; ++i) {
          uint32_t at = i;
          if (s.inside) {
            if (rank == 2) {
              if (axis(v, 1) < 5) return qerr::length;
              at = s.index * axis(v, 1) + 1 + i;
            } else {
              if (sub_count(v) < 5) return qerr::length;
              at = 1 + i;
            }
          } else if (rank == 2) {
            if (s.index >= axis(v, 0)) return qerr::length;
            if (axis(v, 1) != 4) return qerr::length;
            at = s.index * 4 + i;
          } else if (sub_count(v) != 4) {
            return qerr::length;
          }
          if (const int rc = nth_integer(v, at, &k)) return rc;
        }
        return 0;  // the image numbers stay as they are
      }
      case InfoAttr::forceparent: {
        int32_t k = 0;
        if (const int rc = one_number(s, &k)) return rc;
        // -1, 0 and 1 are accepted and nothing in the node changes.
        return k < -1 || k > 1 ? qerr::domain : 0;
      }
      default:
        if (is_state_attribute(attr)) {
          int32_t k = 0;
          if (const int rc = one_number(s, &k)) return rc;
          if (k != 0 && k != 1) return qerr::domain;
          const uint32_t bit = attribute_bit(attr);
          // The mask is the single bit, so the node's other states stay as they are.
          set_node_state(n, bit, k ? bit : 0);
          return 0;
        }
        return qerr::domain;  // haschildren, wherelabel, whererow, handle
    }
  };

  if (items == 3) {
    const uint8_t* ids = sub_item(value, 1);
    const uint8_t* values = sub_item(value, 2);
    const uint64_t n = sub_count(ids);
    for (uint64_t i = 0; i < n; ++i) {
      int32_t id = 0;
      // An id that is no integer is passed over and the loop goes on. The index still counts it,
      // so the later ids keep their own values.
      if (nth_integer(ids, static_cast<uint32_t>(i), &id) != 0) continue;
      set_one(id, info_source{values, static_cast<uint32_t>(i), false});
    }
    return 0;
  }
  const uint8_t* data = sub_item(value, 1);
  const uint32_t rank = rank_of(data);
  // A vector is one node, id first, and its error is returned to the caller.
  if (rank <= 1) {
    int32_t id = 0;
    if (nth_integer(data, 0, &id) != 0) return qerr::domain;
    return set_one(id, info_source{data, 0, true});
  }
  if (rank != 2) return qerr::rank;
  // The first column holds the ids, so without a second one there would be nothing to set.
  if (axis(data, 1) < 2) return qerr::length;
  for (uint32_t r = 0; r < axis(data, 0); ++r) {
    int32_t id = 0;
    // The row's id is its first element in ravel order: row 2 of a matrix with 3 columns starts at
    // element 6. A row whose id cannot be read is skipped.
    if (nth_integer(data, r * axis(data, 1), &id) != 0) continue;
    set_one(id, info_source{data, r, true});
  }
  return 0;
}

// --- The maker -------------------------------------------------------------------------------

namespace {
// The constructor throws when there is no tree widget, so the maker either hands over a usable
// object or lets that error through; it does not return null.
QwiObj* make_tree(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiTreeView(task, name, parent);
}
}  // namespace

// A Tree can be made through the table only after this has run.
void install_tree_controls() { QwiSystem::makers[qcls::tree] = make_tree; }

}  // namespace kova
