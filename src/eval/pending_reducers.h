// Routines of the language that the evaluator reaches but that are not built
// yet: operators, indexing, system variables, defined functions,
// branching, control structures, ⍎ and ⎕ input, and classes. Each one that
// would do work raises NONCE ERROR (⎕ET 2 4); each one that only answers a
// question answers as a workspace without that feature would. A later
// implementation replaces the definition, keeping the declaration.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Operators: a derived-function block made from the operand on top of the
// stack (`entry` is that entry; it becomes the derived function's entry).
// It and `do_xrdce` are built (eval/operator_binding.cpp).
uint32_t build_derived(uint32_t& entry, uint32_t extra, ws* w);
// A niladic function or ⎕ name read like a variable, as it is shifted.
int xnilfn(ws* w);
// System and shared variables: reference, assignment, and ⎕FC given its
// default characters (before an indexed assignment into a ⎕FC that has none).
// These are built (eval/system_variables.cpp).
int xsvref(ws* w);
int xsvspc(uint16_t symbol, uint32_t a, uint32_t b, ws* w);
void set_qfc_default(ws* w);
// Branching.
int do_xbrnch(ws* w);
int xbrn(ws* w);
int xbrn3(ws* w);
// The control keywords (the token code of the keyword on top of the stack);
// do_xbrnch hands them here.
int sc_keyword(uint8_t code, ws* w);
// Control structures: a redundant :ElseIf, and the control record of a
// structure of a defined function's line.
int sc_elseif_redundant(ws* w);
uint32_t sc_frame_record(int16_t index, ws* w);
// Named (defined or system) functions.
int do_xmnfn(ws* w);
int do_xdyfn(ws* w);
// Operators (each and the ∘. binding are built: eval/each.cpp,
// eval/outer_product.cpp).
int do_xeach(ws* w);
int do_xrdce(ws* w);
int do_xprod(ws* w);
int do_xprod_res(ws* w);
int do_xumnop(ws* w);
int do_xudyop(ws* w);
// Indexing, brackets, parenthesised lists, selective assignment.
int do_xindex(ws* w);
int do_xaxis(ws* w);
int do_xempty_index(ws* w);
int do_xbuild_index(ws* w);
int do_xbuild_nest(ws* w);
int sel_asgn_return(ws* w);
// Selective assignment (f A)←V, with its single target name on the stack.
// It and `sel_asgn_return` are built (eval/selective_assignment.cpp).
int sel_asgn(ws* w);
// Classes and dot notation. `find_current_class_member` answers the member's
// kind (255: not a member) and its value offset.
int do_dot_notation(ws* w);
uint32_t find_current_class_member(uint16_t token, uint32_t& value, ws* w);
// Walking a token line back one token from byte position p.
uint32_t skipsl(uint32_t line, uint32_t p, ws* w);
// Defined-function calls: the stored line n of the current function (0 when
// there is none), leaving a function (returns the kind of the level left),
// the ⎕-input level, and the stop question to the front end. `quadus` is
// built (eval/quad_io.cpp), `sup_break` too (core/supervisor_services.cpp).
uint32_t xffndl(int32_t line_no, ws* w);
int xfnclr(ws* w);
void quadus(ws* w);
int sup_break(uint32_t symbol, int32_t line_no, int flag, uint32_t message, ws* w);
// ⍎ and ⎕EC results.
int xeqe(ws* w);
int quadec_1(ws* w);
int quadec_3(ws* w);
// The evaluated-input (⎕) prompt loop; returns the mode to resume with
// (built: eval/quad_io.cpp).
int do_quadin(uint16_t state, ws* w);
}  // namespace kova
