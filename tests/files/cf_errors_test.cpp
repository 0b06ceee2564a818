// Raising the component files' errors, and ⎕FERROR.
#include "files/cf_errors.h"

#include <gtest/gtest.h>

#include "../unit/evaluator_support.h"
#include "cf_test_support.h"
#include "core/errors.h"
#include "core/values.h"
#include "files/cf_ties.h"

namespace kova {
namespace {

struct file_errors : test::ws_fixture {
  test::test_task task;
  file_errors() {
    task.w = w;
    // The output buffer is shared by the tests, so text from an earlier one would otherwise turn
    // up in shown().
    test::g_output.clear();
    ctx.task = &task;
  }
  // What the session showed, as host text.
  static std::string shown() {
    std::string s;
    // Output is in the internal character set with 13 as the line end; fontout turns the other
    // characters into host ones.
    for (char c : test::g_output) s += c == 13 ? '\n' : static_cast<char>(fontout(static_cast<uint8_t>(c)));
    return s;
  }
  // The task is a member and ends with the fixture, so ctx must not keep pointing to it.
  ~file_errors() override { ctx.task = nullptr; }
  // Raises the code: the code thrown.
  int32_t raise(int code) {
    try {
      flerr(code, w);
    } catch (const apl_error& e) {
      return e.code;
    }
    // Reached only if flerr returns without throwing, which makes the comparison with the expected
    // code fail.
    return -1;
  }
  // A host failure of the task's file layer: a missing file tied.
  void fail_on_host() {
    const auto n = test::internal("/nonexistent-folder/x");
    // The failed tie is made for its side effect: the host's error text stays behind for flerr and
    // sfferror to use.
    ASSERT_EQ(comp_tie(n.data(), static_cast<int32_t>(n.size()), 1, false, 0, w), cferr::not_in_system);
  }
};

TEST_F(file_errors, EachCodeRaisesItsErrorWithItsPair) {
  struct row {
    int code;
    int16_t major, minor;
    uint16_t number;  // the error number recorded
  };
  const row rows[] = {
      {cferr::ws_full, 1, 3, 1},        {cferr::domain, 5, 4, 11},     {cferr::unauthorized, 6, 1, 19},
      {cferr::not_in_system, 6, 2, 18}, {cferr::held, 6, 5, 24},       {cferr::in_existence, 6, 8, 29},
      {cferr::disk_full, 6, 10, 40},    {cferr::data_damaged, 6, 12, 26}, {cferr::file_locked, 6, 13, 41},
      {cferr::unit_not_found, 6, 14, 42}, {cferr::interrupt, 1, 1, 13},
  };
  for (const row& r : rows) {
    EXPECT_EQ(raise(r.code), r.code) << r.code;
    EXPECT_EQ(w->et_major, r.major) << r.code;
    EXPECT_EQ(w->et_minor, r.minor) << r.code;
    EXPECT_EQ(w->err_event, r.number) << r.code;
    // The lookup table must agree with what raising the error stored in the workspace:
    // cferr::held, for instance, gives minor 5 both ways.
    EXPECT_EQ(cf_error_pair(r.code).minor, r.minor) << r.code;
  }
  // None of these codes shows host text; that is left to io_error, tested next.
  EXPECT_EQ(shown(), "");
}

TEST_F(file_errors, AnUntrappedFileIOErrorShowsTheHostTextFirst) {
  fail_on_host();
  EXPECT_EQ(raise(cferr::io_error), cferr::io_error);
  EXPECT_EQ(w->et_major, 6);
  EXPECT_EQ(w->et_minor, 9);
  EXPECT_EQ(shown(), "No such file or directory\n");
  // Without this the text of the first raise would still be there and hide whether the trapped one
  // stayed silent.
  test::g_output.clear();
  w->trap_word = 1;  // a trap covers the line
  EXPECT_EQ(raise(cferr::io_error), cferr::io_error);
  EXPECT_EQ(shown(), "");
  w->trap_word = 0;
}

TEST_F(file_errors, FerrorGivesTheLatestText) {
  fail_on_host();
  sfferror(w);
  // sfferror leaves its result on the workspace stack, and the reference to the array is read from
  // two bytes above sp. No error was raised before it: the failed tie alone supplies the text.
  const uint32_t v = rd32(w->at(w->sp + 2));
  ASSERT_EQ(arr_type(w, v), ty::character);
  const std::string expected = "No such file or directory";
  ASSERT_EQ(arr_count(w, v), uint64_t{expected.size()});
  std::string got;
  const uint8_t* d = w->at(arr_data(w, v));
  for (size_t i = 0; i < expected.size(); ++i) got += static_cast<char>(fontout(d[i]));
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kova
