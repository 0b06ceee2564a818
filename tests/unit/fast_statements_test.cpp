// Statements made directly against the evaluator's own path: each script
// runs in two workspaces, one of them with direct statements turned off,
// and every line must show the same, errors, carets, )SI and ⎕LC included.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "eval/fast_statements.h"
#include "session/immediate.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

// One workspace with its own context and task, so two sides can run the same lines without sharing
// names, suspended functions or settings. ctx is declared before w because w is initialised from
// ctx.block(), and members are built in the order of their declaration.
struct side {
  started_context ctx{1u << 22};
  ws* w = ctx.block();
  test_task task;
  // The switch is set last, on the cleared workspace that the lines will then run in, and it stays
  // as given for the life of the side.
  explicit side(bool fast) {
    clear_ws(w);
    ctx.lines = std::make_unique<session_lines>();
    set_fast_statements(w, fast);
  }
  // Gives back all that the line displayed, error reports and carets included. The task is bound
  // again for each line because a test may alternate between two sides, and shown_lines() takes no
  // side, so the output is collected before another side runs.
  std::string run(const std::string& line) {
    bind_test_task(task, ctx);
    run_session_line(line, w);
    return shown_lines();
  }
};

// Session lines entered one after the other in one workspace, so functions, variables and
// suspensions made by a line are there for the later ones. The text in what only labels failures.
struct script {
  const char* what;
  std::vector<std::string> lines;
};

const std::vector<script> scripts = {
    {"a :For loop summing, with the sum's type changing on the way",
     {"∇LOOP N;I", "S←0", ":For I :In ⍳N", "S←S+I", ":EndFor", "∇", "LOOP 10", "S", "LOOP 100000", "S",
      "∇DBL N;I", "S←1", ":For I :In ⍳N", "S←S×2", ":EndFor", "∇", "DBL 40", "S", "⎕DR S"}},
    {"comparisons, parentheses, negative and float constants, mixed types",
     {"∇T;A;B;C;D", "A←3 ⋄ B←¯4 ⋄ C←2.5", "D←(A<B)+(A≥B)×10", "R1←D", "D←A-(B×C)-1", "R2←D", "D←(A=3)-A≠3",
      "R3←D", "D←1.5×¯2", "R4←D", "D←0×¯1.5", "R5←D", "D←(A>B)=A≤B", "R6←D", "∇", "T",
      "R1 R2 R3 R4 R5 R6", "⎕DR¨R1 R2 R3 R4 R5 R6"}},
    {"a float comparison and an overflow take the evaluator's path",
     {"∇T;A", "A←1.5", "R1←A<2", "A←2147483647", "R2←A+1", "R3←A×A", "R4←(-A)-2", "∇", "T", "R1 R2 R3 R4",
      "⎕DR¨R1 R2 R3 R4"}},
    {"errors inside and after a direct statement: carets, )SI and ⎕LC",
     {"∇T;S", "S←1", "S←S+1 ⋄ Q←1 2+1 2 3", "∇", "T", ")SI", "⎕LC", "S", "→", "∇U;S", "S←1", "S←S+UNDEF", "∇",
      "U", ")SI", "→", "∇V;S", "S←1", "S←S+1 2", "S←S+(1 2)", "Z←S", "∇", "V", "Z", "∇W;S", "S←1 ⋄ S←S+W2",
      "∇", "∇Z←W2", "Z←5", "∇", "W", "∇X;S", "S←1", "S←S÷0", "∇", "X", ")SI", "→"}},
    {"names that are no variables: a function, a label, a system variable, an undefined target",
     {"∇T;I;S", "S←1", "L:I←L+1", "L←L+1", "∇", "T", ")SI", "→", "∇U", "⎕IO←⎕IO+0", "NEW←⎕IO+1", "∇", "U",
      "NEW", "⎕IO", "∇Z←F X", "Z←X+1", "∇", "∇G;S", "S←F+1", "∇", "G", ")SI", "→"}},
    {"a value made from a constant, used in a strand afterwards; shadowed and global names",
     {"∇T;S", "S←5", "S←S+1", "R←S S", "∇", "T", "R", "⍴R", "≡R", "S←100", "∇U;S", "S←1", "S←S+1", "G←S+1", "∇", "U",
      "S", "G"}},
    {"branches: not taken before an error on the line, to a label, out of the function, to the same line",
     {"∇Z←B N;I", "Z←I←0", "L:I←I+1", "Z←Z+I", "→(I<N)/L ⋄ Q←1 2+1 2 3", "∇", "B 5", ")SI", "⎕LC", "→",
      "∇Z←C N", "Z←0", "→(N>5)/0", "Z←1", "∇", "C 3", "C 9", "∇Z←D N", "Z←N", "→(Z>3)/0", "Z←Z+1", "→2", "∇", "D 1",
      "∇E N;I", "I←0", "I←I+1 ⋄ →(I<N)/2", "R←I", "∇", "E 4", "R",
      "∇F2 N", "→N/2", "R←2", "∇", "F2 2", "F2 1.5", ")SI", "→", "∇F3 N", "→(N)/3", "R←'one'", "R←'three'", "∇", "F3 1",
      "R", "F3 0", "R",
      "∇F4 N", "→(N-1)/3", "R←'two'", "R←'three'", "∇", "F4 1", "R", "F4 2", "R", "F4 3", "R", "F4 0.5", ")SI", "→",
      "∇F5 N;L", "L←2.5", "→(N=1)/L", "∇", "F5 1", ")SI", "→", "F5 0"}},
    {":If, :While and :Until with values they refuse, and with floats",
     {"∇Z←T N;I", "Z←0", ":If N>2", "Z←1", ":ElseIf N=1", "Z←2", ":Else", "Z←3", ":EndIf", "∇", "T¨0 1 2 3", "∇U N",
      ":If N", "R←1", ":EndIf", "∇", "U 2", ")SI", "→", "U 1.5", ")SI", "→", "∇Z←V N;I", "I←Z←0", ":Repeat", "I←I+1",
      "Z←Z+I", ":Until I≥N", "∇", "V 10", "∇Z←W N;X", "X←0.5 ⋄ Z←0", ":While X<N", "X←X×2 ⋄ Z←Z+1", ":EndWhile", "∇",
      "W 100", "∇Y;I", "I←0", ":While I", "R←1", ":EndWhile", "R←0", "∇", "Y", "R",
      "∇Z←NEST N;I;J", "Z←0", ":For I :In ⍳N", "J←0", ":While J<I", "J←J+1", ":If J=3", ":Leave", ":EndIf", "Z←Z+J",
      ":EndWhile", ":EndFor", "∇", "NEST 6", "∇TWO;I", "I←2", ":While I", "I←0", ":EndWhile", "∇", "TWO", ")SI", "→"}},
    {"a traced and a stopped line take the evaluator's path",
     {"∇Z←L N;I", "Z←I←0", "A:I←I+1", "Z←Z+I", "→(I<N)/A", "∇", "Q←3 4 ⎕TRACE 'L'", "L 2", "Q←⍬ ⎕TRACE 'L'",
      "Q←4 ⎕STOP 'L'", "L 2", ")SI", "Z", "I", "→⎕LC", "Q←⍬ ⎕STOP 'L'"}},
    {"calls of one-line functions, made in place or by the evaluator",
     {"∇Z←F X", "Z←X+1", "∇", "∇Z←A P B", "Z←(A×10)+B", "∇", "∇Z←G X;T", "Z←X+1", "∇", "∇Z←H X", "Z←X+1", "Z←Z×2", "∇",
      "∇Z←K X", "Z←Z+X", "∇", "∇Z←M X", "Z←X+GLOBAL", "∇", "∇Z←AMB X", "Z←X", "∇", "GLOBAL←100",
      "∇T;I;Z;Q", "I←5", "Z←F I", "R1←Z", "Z←3 P I", "R2←Z", "Z←G I", "R3←Z", "Z←H I", "R4←Z", "Z←M I", "R5←Z",
      "Q←F 2147483647", "R6←Q", "Q←F 2.5", "R7←Q", "∇", "T", "R1 R2 R3 R4 R5 R6 R7", "⎕DR¨R6 R7",
      "∇U;Z", "Z←K 1", "∇", "U", ")SI", "→", "∇V;Z;V", "V←1", "Z←F V", "Z←V F 1", "∇", "V", ")SI", "→",
      "∇W;Z", "Z←F 1 2", "R←Z", "Z←F 'a'", "∇", "W", "R", ")SI", "→",
      "∇Y;Z;X", "X←4", "Z←F X", "R←Z", "Z←GLOBAL F X", "∇", "Y", "R", ")SI", "→",
      "∇Z←NR X", "OTHER←X+1", "∇", "∇N;Z", "Z←NR 1", "∇", "N", "OTHER", ")SI", "→"}},
    {"each with one-line functions, on items made in place and items that are not",
     {"∇Z←F X", "Z←X+1", "∇", "∇Z←H X", "Z←X×2", "Z←Z+1", "∇", "∇Z←K X", "Z←X+UNDEF", "∇",
      "F¨⍳5", "F¨1 0 1", "F¨1.5 2 ¯0.5", "F¨5", "F¨⍬", "⍴F¨⍬", "F¨2 2⍴⍳4", "F¨2147483646 2147483647 1", "⎕DR F¨2147483647 1",
      "F¨(1 2)(3 4)", "F¨'ab'", "H¨⍳3", "K¨⍳3", ")SI", "→", "Q←F¨⍳4 ⋄ Q", "∇Z←T;V", "V←⍳3", "Z←F¨V", "∇", "T",
      "Q←1 ⎕STOP 'F'", "F¨1 2", ")SI", "→", "Q←⍬ ⎕STOP 'F'", "(⍳2)F¨⍳2"}},
    {"a called function stopped, traced or redefined between calls",
     {"∇Z←F X", "Z←X+1", "∇", "∇Z←T N;I", "Z←0", ":For I :In ⍳N", "Z←F Z", ":EndFor", "∇", "T 3",
      "Q←1 ⎕TRACE 'F'", "T 2", "Q←⍬ ⎕TRACE 'F'", "Q←1 ⎕STOP 'F'", "T 2", ")SI", "→⎕LC", "→", "Q←⍬ ⎕STOP 'F'", "T 4",
      "Q←⎕FX 'Z←F X' 'Z←X×2'", "T 4", "Q←⎕FX 'Z←F X' 'Z←X×2' 'Z←Z+0'", "T 4", "⎕EX 'F'", "T 1", ")SI", "→",
      "F←7", "T 1", ")SI", "→"}},
    {"a diamond line, each with a defined function, a branch loop and :While",
     {"∇Z←F X", "Z←X+1", "∇", "F¨⍳5", "∇Z←B N;I", "Z←I←0", "L:I←I+1 ⋄ Z←Z+I", "→(I<N)/L", "∇", "B 100",
      "∇Z←WH N;I", "Z←I←0", ":While I<N", "I←I+1", "Z←Z+I×I", ":EndWhile", "∇", "WH 50"}},
    {"a branch whose target changes between runs of its line; a trace and a stop set while the loop runs",
     {"∇Z←J N;I;T", "Z←I←0", "T←3", "I←I+1", "Z←Z+I", "T←7-T", "→(I<N)/T", "∇", "J 10", "J 1",
      "∇K N;I", "I←0", "L:I←I+1", "→(I≠3)/M", "Q←3 ⎕TRACE 'K'", "M:→(I<N)/L", "∇", "K 5", "Q←⍬ ⎕TRACE 'K'",
      "∇S N;I", "I←0", "L:I←I+1", "→(I≠2)/M", "Q←3 ⎕STOP 'S'", "M:→(I<N)/L", "∇", "S 5", ")SI", "I", "→⎕LC", "I",
      "Q←⍬ ⎕STOP 'S'"}},
    {"methods: own, read-only, class-wide and unset properties, a member shadowing an argument, two instances",
     {"C←⎕FX 'Pt {' 'X←0' 'R←←5' '{K←1}' 'Y' '∇Move N' 'X←X+N' '∇' '∇Bump' 'X←X+R×K' '∇' '∇TryR' 'R←R+1' '∇'"
      " '∇TryK' 'K←K+1' '∇' '∇SetY' 'Y←X+1' '∇' '∇Z←GetY' 'Z←Y+1' '∇' '∇Z←Sh X' 'Z←X+1' '∇'"
      " '∇Loop N;I' ':For I :In ⍳N' 'X←X+I' ':EndFor' 'L:X←X-1' '→(X>3)/L' '∇' '∇Half' 'X←X×0.5' '∇'"
      " '∇Self' 'X←X' 'X←X+0' '∇' '}'",
      "P←⎕NEW 'Pt'", "Q←⎕NEW 'Pt'", "P.Move 3", "Q.Move 10", "P.X Q.X", "P.Bump", "P.X", "P.TryR", ")SI", "→", "P.R",
      "P.TryK", "P.K Q.K", "P.GetY", ")SI", "→", "P.SetY", "P.Y", "P.GetY", "P.Sh 100", "P.Loop 4", "P.X", "P.Half",
      "P.Half", "P.X", "⎕DR P.X", "P.Self", "P.X", "P.Move 2147483647", "P.X", "Q.X",
      "C←⎕FX 'Pt {' 'X←0' '∇Move N' 'X←X+N+1' '∇' '}'", "P←⎕NEW 'Pt'", "P.Move 1", "P.X", "Q.Move 1", "Q.X"}},
    {"system functions of constants: strands of texts, numbers, results shown and assigned, errors",
     {"∇T;X;Y", "X←⎕FI '12 ab 3.5'", "R1←X", "Y←⎕FX 'Z←F' 'Z←1 2' ''", "R2←Y", "⎕VI '1 x'", "'I5' ⎕FMT 1 2 3",
      "X←'F5.1' ⎕FMT 2.5 ¯1", "R3←X", "X←⎕FX 'Z←L' 'Z' 'Z←4'", "R4←X", "X←⎕FX 'Z←G' 'Z←\"q\"'", "R5←G",
      "'I2' ⎕FMT 1 0 1", "X←⎕DL 0", "X←⎕EX 'F' 'NONE' 'ab'", "∇", "T", ")SI", "→", "R1 R2", "R3", "R4", "R5", "⎕DR¨R1 R4",
      "∇U", "⎕FX 'Z←H' 'Z←3' 'Q Q'", "'abcab' ⎕SS 'b' 'x'", "∇", "U", ")SI", "→", "∇V", "X←1 2 ⎕FI 'A'", "∇", "V",
      ")SI", "⎕LC", "→", "∇W;A", "A←'R←1' ⎕EA 'R←÷0'", "R6←R", "A←'R←2' ⎕EA 'R←3'", "R7←R", "A←'' ⎕EA '÷0'", "∇", "W",
      ")SI", "→", "R6 R7", "∇Y", "X←⎕FI '1 2'", "R8←X", "Q←⎕DL 'ab'", "∇", "Y", ")SI", "→", "R8", "∇Q", "X←⎕TF 'X'",
      "∇", "Q", ")SI", "→", "∇P;W", "W←⎕FX 'Z←K' 'Z←⎕FI ''4 5''' ''", "W←K", "∇", "P", "K", "∇S;A;B;X", "X←1 2 3", "X[2]←⎕FI '7'", "(A B)←⎕FI '4 5'", "R9←X A B",
      "A←1 ⋄ X←⎕FI '2 3' ⋄ B←⎕FI '6'", "R10←A X B", "X←'ab' 'cd' ⎕SS 'b'", "∇", "S", ")SI", "→", "R9", "R10"}},
};

// Runs each script in step on both sides and compares after every line, so a failure names the
// first line where they part. The checks after the script look for what the display can't show:
// damage, lost space and a path not taken.
TEST(FastStatements, EveryScriptShowsWhatTheEvaluatorsOwnPathShows) {
  for (const script& s : scripts) {
    // New sides for each script keep one script's names and suspended functions from reaching the
    // next.
    side fast(true), plain(false);
    for (const std::string& line : s.lines) {
      const std::string a = fast.run(line), b = plain.run(line);
      // An expectation, not an assertion, so the remaining lines still run after a difference;
      // later failures in the same script may merely follow from the first.
      EXPECT_EQ(a, b) << s.what << ", at the line " << line;
    }
    EXPECT_EQ(check_integrity(fast.w), integrity::sound) << s.what;
    // Equal free space means that the direct path left no more storage in use than the evaluator's
    // path did, even after errors and abandoned functions.
    EXPECT_EQ(fast.run("⎕WA"), plain.run("⎕WA")) << s.what;
    // Without this count the comparison could pass for nothing: if each statement fell back to the
    // evaluator, both sides would agree trivially.
    EXPECT_GT(fast_statement_runs(fast.w), 0u) << s.what << ": no statement was made directly";
    // The opposite check: the plain side is a valid reference only if none of its statements was
    // made directly.
    EXPECT_EQ(fast_statement_runs(plain.w), 0u) << s.what;
  }
}

// An interrupt met between two lines of a run made directly suspends the
// function there, as at any line end; resumed, the loop ends with the sum
// it would have had.
TEST(FastStatements, AnInterruptBetweenDirectLinesSuspendsWhereTheLoopResumes) {
  // The same sum written as a branch loop, a :For and a :While. Element 2 is the first line in
  // which all three differ, so it serves as the label in failure messages.
  const std::vector<std::vector<std::string>> loops = {
      {"∇Z←B N;I", "Z←I←0", "L:I←I+1", "Z←Z+I", "→(I<N)/L", "∇"},
      {"∇Z←B N;I", "Z←0", ":For I :In ⍳N", "Z←Z+I", ":EndFor", "∇"},
      {"∇Z←B N;I", "Z←I←0", ":While I<N", "I←I+1", "Z←Z+I", ":EndWhile", "∇"},
  };
  for (const auto& loop : loops) {
    side fast(true);
    for (const std::string& line : loop) fast.run(line);
    // Binding and running are done by hand here, not through run(), so that the request can be put
    // in place between the two.
    bind_test_task(fast.task, fast.ctx);
    sup_wr16(fast.w, sup::attn_accept, 1);
    // The first number is the poll at which the request arrives. With 10000 passes to make, poll
    // 5000 is meant to fall while the loop is under way; the assertion on the report fails if B
    // was not stopped.
    g_requests_at = {{5000, 2}};
    run_session_line("B 10000", fast.w);
    // The report names the line the loop stopped before, the one )SI shows.
    const std::string report = shown_lines();
    // An assertion, because the lines below cut the line number out of this report and resume the
    // suspended function.
    ASSERT_EQ(report.substr(0, 2), "B[") << loop[2] << ": " << report;
    // The expected text is built from the report, since the line differs between the loops: a
    // report starting with B[3] requires )SI to show "B[3] *".
    EXPECT_EQ(fast.run(")SI"), report.substr(0, report.find(']') + 1) + " *\n") << loop[2];
    // Resumes at the suspended line and lets B finish. The sum is 10000×10001÷2, or 50005000; an
    // addition to Z made twice or left out around the interrupt would change it.
    EXPECT_EQ(fast.run("→⎕LC"), "50005000\n") << loop[2];
    // An empty )SI shows that B ended normally and left no suspension behind.
    EXPECT_EQ(fast.run(")SI"), "") << loop[2];
    EXPECT_EQ(check_integrity(fast.w), integrity::sound) << loop[2];
  }
}

// An interrupt at any poll of a function's system calls of constants
// leaves a report, )SI and values that the evaluator's own path also
// leaves at one of its polls.
TEST(FastStatements, AnInterruptInASystemCallOfConstantsIsOneTheEvaluatorsPathCanShow) {
  // Neither header localises X or A, so both can still be read after an interrupt and tell how far
  // T came. In the second function the diamonds put a displayed result, A and X on one line, so a
  // stop between them leaves A set and X without a value.
  const std::vector<std::vector<std::string>> functions = {
      {"∇T", "X←0", "X←⎕FI '1 2'", "X←⎕SS 'abcab' 'bc' 'xy'", "∇"},
      {"∇T", "⎕FI '2 3' ⋄ A←⍳1 ⋄ X←'I2' ⎕FMT 1 2", "∇"},
  };
  // Runs the function once undisturbed and then once for each poll of that run, with the request
  // at that poll, and collects the distinct end states. Being a set, it drops equal states and the
  // poll they came from.
  auto outcomes = [](bool fast, const std::vector<std::string>& function) {
    std::set<std::string> seen;
    // Pass 0 places no request and replaces polls with the real count. If that is 7, passes 1 to 7
    // follow, eight runs in all; the starting value 1 only lets the loop begin.
    for (long poll = 0, polls = 1; poll <= polls; ++poll) {
      // A new side for each poll, as an interrupted pass can leave T suspended and X or A set.
      side s(fast);
      for (const std::string& line : function) s.run(line);
      bind_test_task(s.task, s.ctx);
      sup_wr16(s.w, sup::attn_accept, 1);
      if (poll != 0) g_requests_at = {{poll, 2}};
      run_session_line("T", s.w);
      // Taken before the lines below run, so that the count covers T alone.
      if (poll == 0) polls = g_polls;  // the polls of a run without a request
      std::string state = shown_lines();
      // What T displayed is joined with )SI, X and A in a fixed order, so two runs count as equal
      // only if all four agree. A name without a value adds its error report, which is compared as
      // well.
      state += s.run(")SI");
      state += s.run("X");
      seen.insert(state + s.run("A"));
    }
    return seen;
  };
  for (const auto& function : functions) {
    const std::set<std::string> plain = outcomes(false, function);
    // The check goes one way: each state of the direct path must be among the evaluator's, but the
    // evaluator may have others. States are not matched poll by poll, since the two paths need not
    // poll equally often.
    for (const std::string& o : outcomes(true, function))
      EXPECT_TRUE(plain.count(o)) << function[1] << ": only the direct path shows\n" << o;
  }
}

}  // namespace
}  // namespace kova::test
