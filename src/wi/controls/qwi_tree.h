// The Tree object of ⎕WI: a tree view of text nodes that APL names by
// integer ids kept in the nodes, describes as rows (id, level, text,
// images, states) and marks with state words. The nodes are the widget's:
// the object reaches them through the backend's tree interface
// (qwi_gui_backend.h), so a Tree needs widgets and is refused without
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiTreeView final : public QwiVisctrl {
 public:
  QwiTreeView(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiTreeView() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void HookCallback(int32_t event) override;
  // The widget's selected node changed.
  void OnSelChangeHandler();

  // Where the rows of an insertion go.
  enum class InsertWhere : int32_t { first, last, sorted, after };
  using node = qwi_tree_node;

  // --- The node operations the properties and methods are built from -------------------
  int32_t get_node_id(node* n) const;
  // An id of 0 stands for the highest id so far + 1.
  void set_node_id(node* n, int32_t id);
  // The first node in depth-first order with the id; null when none.
  node* find_node_by_id(int32_t id) const;
  uint32_t get_node_state(node* n) const;
  void set_node_state(node* n, uint32_t mask, uint32_t state);
  int set_node_state_from_string(node* n, std::string word);
  int set_node_state_from_strings(node* n, const uint8_t* value);
  // Exactly the nodes whose ids are listed get the bit.
  int set_tree_nodes_state(const uint8_t* value, uint32_t mask);
  std::vector<int32_t> tree_nodes_for_state(uint32_t mask) const;
  std::vector<std::string> state_strings_for_node(node* n) const;
  // Inserts the rows of `value` below `parent` (null: the top of the tree).
  int insert_nodes(node* parent, InsertWhere where, node* after, const uint8_t* value);
  int32_t highest_id() const { return highest_id_; }

 private:
  qwi_tree_backend* tree() const { return trees_; }
  int32_t row_of(node* n) const;
  int32_t level_of(int32_t row) const;
  // The last row of the node's subtree (its own row for a leaf).
  int32_t subtree_end(int32_t row) const;
  node* parent_of(int32_t row) const;
  node* next_sibling(int32_t row) const;
  node* prev_sibling(int32_t row) const;
  std::vector<node*> children_of(node* parent) const;
  // The rows a listing gives for the node and its descendants to `depth`
  // generations (-1: all).
  void subtree_rows(int32_t row, int32_t depth, std::vector<int32_t>& rows) const;
  std::vector<uint8_t> states_image(node* n) const;
  std::vector<uint8_t> listing() const;
  int find_node(const uint8_t* value);
  int show_node(const uint8_t* value);
  int expand_node(const uint8_t* value);
  int get_info(const uint8_t* value);
  int set_info(const uint8_t* value);
  int delete_nodes(const uint8_t* value);
  int insert_method(const uint8_t* value);
  int style() const;
  int set_style(int32_t bits);
  // A value answered through the task's pending result.
  void keep_answer(std::vector<uint8_t> image);

  qwi_tree_backend* trees_ = nullptr;
  int32_t highest_id_ = 0;
};

// Enters Tree in the System object's table of makers.
void install_tree_controls();

}  // namespace kova
