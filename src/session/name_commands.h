// The commands that change the names of the workspace: )ERASE (indirect
// names in parentheses, CLASS.MEMBER), )GROUP and )GRP, )REPARENT.
#pragma once

#include <cstdint>

#include "commands/command_table.h"
#include "core/workspace.h"

namespace kova {

// Each takes the list the dispatcher has read (`cl.text`, or the one name
// in `cl.name` for )GRP) and returns 0 done or refused with a message, or
// 12 after a report.
int cerase_list(const command_line& cl, ws* w);
int cgroup_list(const command_line& cl, ws* w);
int cgrp_args(const command_line& cl, ws* w);
int creparent_list(const command_line& cl, ws* w);

}  // namespace kova
