// What a change of the header or the labels means for the rest of the text:
// the one name whose old text was replaced by a new one (the colouring then
// re-colours only the tokens naming either), and the object's new name and
// window title after the function was renamed in its header.
#pragma once

#include <optional>
#include <string>

namespace kova {

class edit_header;

struct renamed_pair {
  bool found = false;  // false: no single name changed, every name is re-coloured
  std::optional<std::string> old_name, new_name;
};

// The pair after the header line changed: `before` and `after` the parse.
renamed_pair header_change_pair(const edit_header& before, const edit_header& after);
// The pair after a change elsewhere, when the labels differ; `changed` tells
// whether they do.
renamed_pair label_change_pair(const std::optional<std::string>& before,
                               const std::optional<std::string>& after, bool* changed);

// The object's name after its header names `function`: the new name for edit
// kind 0, the class part kept for a member (kind 3), else unchanged.
std::string renamed_object_name(const std::string& name, int edit_kind, const std::string& function);
// "Edit %s: %s".
std::string edit_window_title(const std::string& workspace, const std::string& name);

}  // namespace kova
