// The Tree and Combo widgets (see the header).
#include "wi/qt/qwi_qt_tree.h"

#include <memory>
#include <string>

#include "wi/controls/qwi_combo.h"
#include "wi/controls/qwi_tree.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/tree_view.h"

namespace kova {

namespace {

// A handle is the node's own address under another type, with no table or check between them. Null
// stays null, and a handle is good only as long as its node exists.
TTreeNode* as_node(qwi_tree_node* n) { return reinterpret_cast<TTreeNode*>(n); }
qwi_tree_node* as_handle(TTreeNode* n) { return reinterpret_cast<qwi_tree_node*>(n); }
// Passes the length along, so a zero byte inside the string does not end it.
AnsiString ansi(const std::string& s) { return AnsiString(s.data(), int(s.size())); }

// The object a control reports to: the tag it was given when it was made.
template <class T>
T* owner_of(TControl* c) {
  // The integer in `Tag` carries no type, so whoever fills it must store a `qwi_object*` and not a
  // pointer to a derived class. The dynamic cast then gives null if the object is of another kind
  // than `T`, and a `Tag` of 0 gives null too.
  return dynamic_cast<T*>(reinterpret_cast<qwi_object*>(intptr_t(c->Tag)));
}

class qt_trees_impl final : public qwi_tree_backend {
 public:
  // Null when the widget's control is missing or is no `TTreeView`. Methods that need the view
  // test this first and fall back to 0, false, null or no action.
  static TTreeView* view(qwi_widget* w) { return dynamic_cast<TTreeView*>(qt_widget_control(w)); }

  int32_t count(qwi_widget* w) override {
    TTreeView* v = view(w);
    return v ? v->Count() : 0;
  }
  qwi_tree_node* node_at(qwi_widget* w, int32_t row) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->GetNodeFromIndex(row)) : nullptr;
  }
  // 0 stands for "no such row" here: `state` and `set_state` take an index of 0 to mean that the
  // node is not in this view. A node hidden under a collapsed parent still has an index of its
  // own.
  int32_t row_of(qwi_widget* w, qwi_tree_node* n) override {
    TTreeView* v = view(w);
    return v ? v->GetWideOpenIndex(as_node(n)) : 0;
  }
  int32_t level_at(qwi_widget* w, int32_t row) override {
    TTreeView* v = view(w);
    return v ? int32_t(v->GetNestingLevel(TableIndexT(row))) : 0;
  }
  // Works on the node alone, without its view. The handle is dereferenced unchecked, as in the
  // other methods that take only a node, so it must not be null.
  std::string text(qwi_tree_node* n) override {
    const AnsiString& t = as_node(n)->Text;
    return std::string(t.c_str(), size_t(t.Length()));
  }
  void set_text(qwi_widget* w, qwi_tree_node* n, const std::string& display) override {
    // The text is stored even when the widget has no tree view; only the repaint needs one.
    as_node(n)->Text = ansi(display);
    if (TTreeView* v = view(w)) v->Refresh();
  }
  int32_t data(qwi_tree_node* n) override { return as_node(n)->Data; }
  void set_data(qwi_tree_node* n, int32_t v) override { as_node(n)->Data = v; }
  // The order of the four slots is shared with `set_images`: normal, selected, state, overlay.
  // Change both together, or images read from one node and written to another would land in the
  // wrong places.
  void images(qwi_tree_node* n, int32_t out[4]) override {
    TTreeNode* t = as_node(n);
    out[0] = t->ImageIndex;
    out[1] = t->SelectedIndex;
    out[2] = t->StateIndex;
    out[3] = t->OverlayIndex;
  }
  void set_images(qwi_tree_node* n, const int32_t v[4]) override {
    TTreeNode* t = as_node(n);
    t->ImageIndex = v[0];
    t->SelectedIndex = v[1];
    t->StateIndex = v[2];
    t->OverlayIndex = v[3];
  }
  bool has_children(qwi_widget*, qwi_tree_node* n) override { return as_node(n)->HasChildren; }
  qwi_tree_node* add_child(qwi_widget* w, qwi_tree_node* parent, const std::string& display) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->Items->AddChild(as_node(parent), ansi(display))) : nullptr;
  }
  qwi_tree_node* add_child_first(qwi_widget* w, qwi_tree_node* parent, const std::string& display) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->Items->AddChildFirst(as_node(parent), ansi(display))) : nullptr;
  }
  qwi_tree_node* insert_before(qwi_widget* w, qwi_tree_node* before, const std::string& display) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->Items->Insert(as_node(before), ansi(display))) : nullptr;
  }
  void remove(qwi_widget* w, qwi_tree_node* n) override {
    if (TTreeView* v = view(w)) v->DeleteNode(as_node(n));
  }
  void clear(qwi_widget* w) override {
    if (TTreeView* v = view(w)) v->Items->Clear();
  }
  // `*bits` is written only when the result is true, so a caller must test the result before
  // reading it. The widget is asked first, and the node's own fields are read only if it gives no
  // answer. A hidden node that is bold and expanded yields `kTreeStateBold | kTreeStateExpanded`;
  // the selected bit is not reported on that path.
  bool state(qwi_widget* w, qwi_tree_node* n, uint32_t* bits) override {
    TTreeView* v = view(w);
    if (!v) return false;
    TV_ITEM item;
    item.node = as_node(n);
    if (v->GetItem(&item)) {
      *bits = item.state;
      return true;
    }
    // The widget answers for the rows it shows; a hidden node keeps its
    // marks and its expansion all the same.
    TTreeNode* t = as_node(n);
    // Tells a node that is merely hidden from one that this view does not hold.
    if (v->GetWideOpenIndex(t) == 0) return false;
    uint32_t b = 0;
    if (t->Bold) b |= kTreeStateBold;
    if (t->Cut) b |= kTreeStateCut;
    if (t->DropHighlighted) b |= kTreeStateDropHighlighted;
    // A node without children is not reported as expanded, whatever its flag says.
    if (t->HasChildren && t->Expanded) b |= kTreeStateExpanded;
    *bits = b;
    return true;
  }
  // `mask` picks the bits to change and `state` gives their new values; bits outside the mask stay
  // as they are. With mask `Bold | Cut` and state `Bold`, a node becomes bold and loses its cut
  // mark.
  bool set_state(qwi_widget* w, qwi_tree_node* n, uint32_t mask, uint32_t state) override {
    TTreeView* v = view(w);
    if (!v) return false;
    TV_ITEM item;
    item.node = as_node(n);
    item.mask = mask;
    item.state = state;
    if (v->SetItem(&item)) return true;
    // A hidden node: its marks are its own, its expansion the table's; only
    // a row that shows can be selected.
    TTreeNode* t = as_node(n);
    if (v->GetWideOpenIndex(t) == 0) return false;
    if (mask & kTreeStateBold) t->Bold = (state & kTreeStateBold) != 0;
    if (mask & kTreeStateCut) t->Cut = (state & kTreeStateCut) != 0;
    if (mask & kTreeStateDropHighlighted) t->DropHighlighted = (state & kTreeStateDropHighlighted) != 0;
    if (mask & kTreeStateExpanded) {
      // False keeps the change to this node; its descendants keep their own expansion.
      if (state & kTreeStateExpanded) t->Expand(false);
      else t->Collapse(false);
    }
    // Asking to change the selected bit of a hidden node gives false, though the other bits in the
    // mask have been applied by now.
    return (mask & kTreeStateSelected) == 0;
  }
  qwi_tree_node* selected(qwi_widget* w) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->Selected) : nullptr;
  }
  void select(qwi_widget* w, qwi_tree_node* n) override {
    TTreeView* v = view(w);
    if (!v) return;
    if (n) {
      v->Selected = as_node(n);
      return;
    }
    // Null has no node to assign, so the node now selected is written back with just the selected
    // bit in the mask. Its other marks are untouched, and nothing happens when no node is
    // selected.
    if (TTreeNode* s = v->Selected) {
      TV_ITEM item;
      item.node = s;
      item.mask = kTreeStateSelected;
      v->SetItem(&item);
    }
  }
  qwi_tree_node* top_item(qwi_widget* w) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->TopItem) : nullptr;
  }
  void set_top_item(qwi_widget* w, qwi_tree_node* n) override {
    if (TTreeView* v = view(w)) v->TopItem = as_node(n);
  }
  qwi_tree_node* drop_target(qwi_widget* w) override {
    TTreeView* v = view(w);
    return v ? as_handle(v->DropTarget) : nullptr;
  }
  void set_drop_target(qwi_widget* w, qwi_tree_node* n) override {
    if (TTreeView* v = view(w)) v->DropTarget = as_node(n);
  }
  void make_visible(qwi_widget* w, qwi_tree_node* n) override {
    if (TTreeView* v = view(w)) v->MakeNodeVisible(as_node(n));
  }
  void expand(qwi_widget*, qwi_tree_node* n, bool expand, bool recurse) override {
    if (expand) as_node(n)->Expand(recurse);
    else as_node(n)->Collapse(recurse);
  }
  // The raw flag, without the test for children that `state` makes on hidden nodes, so the two can
  // differ for a childless node.
  bool expanded(qwi_widget*, qwi_tree_node* n) override { return as_node(n)->Expanded; }
  bool shown(qwi_widget* w, qwi_tree_node* n) override {
    TTreeView* v = view(w);
    // The node is turned into its index first, because the view answers by row.
    return v && v->IsExposedRow(v->GetWideOpenIndex(as_node(n)));
  }
  qwi_rect node_rect(qwi_widget* w, qwi_tree_node* n, bool label) override {
    TTreeView* v = view(w);
    if (!v) return {};
    const TRect r = v->NodeDisplayRect(as_node(n), label);
    // Edges become origin and size, with the vertical value first: left 10, top 20, right 110,
    // bottom 36 gives {20, 10, 16, 100}.
    return qwi_rect{r.top, r.left, r.bottom - r.top, r.right - r.left};
  }
  int32_t rows_fully_visible(qwi_widget* w) override {
    TTreeView* v = view(w);
    return v ? v->CountNodesFullyVisible() : 0;
  }
  // Options travel as integers: switches as 0 or 1, and the indent as its own number. Without a
  // view each reads as 0.
  int32_t option(qwi_widget* w, qwi_tree_option which) override {
    TTreeView* v = view(w);
    if (!v) return 0;
    switch (which) {
      case qwi_tree_option::show_buttons: return v->ShowButtons ? 1 : 0;
      case qwi_tree_option::show_lines: return v->ShowLines ? 1 : 0;
      case qwi_tree_option::show_root: return v->ShowRoot ? 1 : 0;
      case qwi_tree_option::hide_inactive_selection: return v->HideInactiveSelection ? 1 : 0;
      case qwi_tree_option::extra_style: return v->ExtraStyle ? 1 : 0;
      case qwi_tree_option::scroll_bars: {
        bool h = false, vert = false;
        v->GetHideScrollBars(h, vert);
        // Two hide flags are folded into one answer, 1 only if neither bar is hidden. With just
        // the horizontal bar hidden this reads 0, and writing that 0 back through `set_option`
        // hides both.
        return !h && !vert ? 1 : 0;
      }
      case qwi_tree_option::border: return int32_t(v->BorderStyle) != 0 ? 1 : 0;
      case qwi_tree_option::indent: return v->Indent;
    }
    return 0;
  }
  void set_option(qwi_widget* w, qwi_tree_option which, int32_t value) override {
    TTreeView* v = view(w);
    if (!v) return;
    switch (which) {
      case qwi_tree_option::show_buttons: v->ShowButtons = value != 0; break;
      case qwi_tree_option::show_lines: v->ShowLines = value != 0; break;
      case qwi_tree_option::show_root: v->ShowRoot = value != 0; break;
      case qwi_tree_option::hide_inactive_selection: v->HideInactiveSelection = value != 0; break;
      case qwi_tree_option::extra_style: v->ExtraStyle = value != 0; break;
      case qwi_tree_option::scroll_bars: v->SetHideScrollBars(value == 0, value == 0); break;
      // Only styles 0 and 1 are ever written, while the read above counts any non-zero style as a
      // border.
      case qwi_tree_option::border: v->BorderStyle = value != 0 ? 1 : 0; break;
      case qwi_tree_option::indent: v->Indent = value; break;
    }
  }
  void hook_change(qwi_widget* w, bool hooked) override {
    TTreeView* v = view(w);
    if (!v) return;
    if (!hooked) {
      v->OnChange.Clear();
      return;
    }
    // If the tag names no `QwiTreeView`, the method leaves whatever handler was set before. The
    // handler keeps a bare pointer, so the object must unhook before it goes away if the control
    // lives on.
    QwiTreeView* owner = owner_of<QwiTreeView>(v);
    if (!owner) return;
    v->OnChange = [owner](TObject*, TTreeNode*) { owner->OnSelChangeHandler(); };
  }
};

class qt_combos_impl final : public qwi_combo_backend {
 public:
  static TComboBox* box(qwi_widget* w) { return dynamic_cast<TComboBox*>(qt_widget_control(w)); }

  void clear(qwi_widget* w) override {
    if (TComboBox* b = box(w)) b->Clear();
  }
  void add(qwi_widget* w, const std::string& display) override {
    if (TComboBox* b = box(w)) b->Add(ansi(display));
  }
  std::string item_list(qwi_widget* w) override {
    TComboBox* b = box(w);
    if (!b) return {};
    // The list comes as an array that this side must free, which the smart pointer does with
    // `delete[]`. The copy ends at the first zero byte, and a null list becomes an empty string.
    std::unique_ptr<char[]> list(b->GetItemList());
    return list ? std::string(list.get()) : std::string();
  }
  std::string text(qwi_widget* w) override {
    TComboBox* b = box(w);
    if (!b) return {};
    const AnsiString& t = b->GetProperty_Text();
    return std::string(t.c_str(), size_t(t.Length()));
  }
  void set_text(qwi_widget* w, const std::string& display) override {
    if (TComboBox* b = box(w)) b->SetProperty_Text(ansi(display));
  }
  int32_t index(qwi_widget* w) override {
    TComboBox* b = box(w);
    // -1 rather than 0 without a box, because 0 could be taken for an item.
    return b ? int32_t(b->ItemIndex) : -1;
  }
  void set_index(qwi_widget* w, int32_t index) override {
    if (TComboBox* b = box(w)) b->ItemIndex = index;
  }
  int32_t style(qwi_widget* w) override {
    TComboBox* b = box(w);
    return b ? int32_t(b->Style) : 0;
  }
  void set_style(qwi_widget* w, int32_t style) override {
    if (TComboBox* b = box(w)) b->Style = style;
  }
  void hook_change(qwi_widget* w, bool hooked) override {
    TComboBox* b = box(w);
    if (!b) return;
    if (!hooked) {
      b->OnChange.Clear();
      return;
    }
    // Follows the same rules as the tree's hook: an unknown owner leaves the old handler in place,
    // and the captured pointer must stay valid while hooked.
    QwiCombo* owner = owner_of<QwiCombo>(b);
    if (!owner) return;
    b->OnChange = [owner](TObject*) { owner->OnChangeHandler(); };
  }
};

}  // namespace

// `Tag` is not filled here. Until the caller has stored its object there, `hook_change` cannot
// find whom to report to; the same goes for the combo.
TControl* make_qt_tree(TComponent* owner) { return new TTreeView(owner); }
TControl* make_qt_combo(TComponent* owner) { return new TComboBox(owner); }

qwi_tree_backend* qt_trees() {
  static qt_trees_impl trees;
  return &trees;
}

qwi_combo_backend* qt_combos() {
  static qt_combos_impl combos;
  return &combos;
}

}  // namespace kova
