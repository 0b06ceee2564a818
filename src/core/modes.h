// The evaluator's syntax modes. Every reducer, in whatever layer, returns the
// mode the evaluator continues in, and a resume names one.
#pragma once

namespace kova {

// Syntax modes: the argument and result of every evaluator step.
namespace mode {
constexpr int dyadic_call = 0;      // dyadic call of the function entry at sp + 6
constexpr int monadic_call = 1;     // monadic call of the function entry at sp
constexpr int call_result = 2;      // put a call's result in the place of the call
constexpr int dyadic_primitive = 3; // dyadic primitive call of the entry at sp + 6
constexpr int reduce = 9;           // reduce decision
constexpr int shift = 10;           // shift the current token
constexpr int next_fn_line = 12;    // next line of a defined function
constexpr int new_line = 13;        // adopt the line in next_line
constexpr int first_token = 14;     // read the first token of a statement
constexpr int end_of_line = 15;     // end of the line
constexpr int next_statement = 16;  // next statement of the line
constexpr int unassigned = 17;      // end of a statement with a value left over
constexpr int leave = 18;           // leave the evaluator
constexpr int statement_end = 19;   // end-of-statement test after a token was read
}  // namespace mode

}  // namespace kova
