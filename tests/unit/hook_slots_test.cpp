// The slots through which the layers below the evaluator call into it are empty until an
// interpreter starts, and every one of them is filled once it has. A binary of its own:
// no other test has started an interpreter before these look.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "commands/workspace_checks.h"
#include "core/clear.h"
#include "core/external_object_hooks.h"
#include "core/workspace.h"
#include "eval/continuations.h"
#include "eval/layer_calls.h"
#include "eval/error_handler.h"
#include "eval/state_indicator.h"
#include "host/regex.h"
#include "marshal/marshal.h"
#include "structural/indexed_assignment.h"
#include "../support/script_session.h"
#include "sysfn/host_results.h"
#include "sysfn/name_queries.h"
#include "sysfn/quad_text.h"
#include "sysfn/system_names.h"

namespace kova {
namespace {

struct slot {
  std::string name;
  bool filled;
};

// Every field of a table of calls, read as the function pointers it is made of: a field
// added to the table is checked without a word here.
template <typename Table>
std::vector<slot> fields(const char* name, const Table& t) {
  using fn = void (*)();
  static_assert(sizeof(Table) % sizeof(fn) == 0, "a table of calls holds only function pointers");
  std::vector<slot> out;
  for (size_t i = 0; i < sizeof(Table) / sizeof(fn); ++i) {
    fn f;
    std::memcpy(&f, reinterpret_cast<const char*>(&t) + i * sizeof(fn), sizeof f);
    out.push_back({std::string(name) + "[" + std::to_string(i) + "]", f != nullptr});
  }
  return out;
}

// The slots a layer below declares one by one, by the name it declares them with.
std::vector<slot> single_slots() {
  return {
      {"sysvar_store", sysvar_store != nullptr},
      {"class_text", class_text != nullptr},
      {"sf_sysvar_reader", sf_sysvar_reader != nullptr},
      {"quad_input_again", quad_input_again != nullptr},
      {"try_catch_line", try_catch_line != nullptr},
      {"local_share_retract", local_share_retract != nullptr},
      {"local_share_value", local_share_value != nullptr},
      {"header_check", wsfile::header_check != nullptr},
      {"image_replaced_hook", image_replaced_hook != nullptr},
      {"make_object_hooks", make_object_hooks != nullptr},
      {"sf_quad_si", sf_quad_si != nullptr},
      // The alerts have a default of their own; the desktop replaces it.
      {"regex_alert", regex_alert != nullptr},
      {"error_alert", error_alert != nullptr},
  };
}

std::vector<slot> tables() {
  std::vector<slot> out;
  for (auto v : {fields("sf_evaluator", sf_evaluator), fields("sf_definition", sf_definition),
                 fields("sf_host_links", sf_host_links), fields("execute_traps", execute_traps),
                 fields("external_objects_layer", external_objects_layer),
                 fields("operator_layer", operator_layer), fields("function_layer", function_layer),
                 fields("object_layer", object_layer), fields("session_layer", session_layer),
                 fields("continuation_layer", continuation_layer)})
    out.insert(out.end(), v.begin(), v.end());
  return out;
}

// The handler codes the system names' dispatch leaves to the layers above.
std::vector<slot> dispatch_slots() {
  return {
#define KOVA_SF_VIA(name, code, valence, target) {#target, target != nullptr},
#define KOVA_SF_ENTERED(name, code, valence) {#name, sf_code_entered(sfh::name)},
#include "sysfn/system_names.def"
  };
}

std::vector<slot> all_slots() {
  std::vector<slot> out = single_slots();
  for (auto v : {tables(), dispatch_slots()}) out.insert(out.end(), v.begin(), v.end());
  return out;
}

TEST(hook_slots, empty_before_an_interpreter_starts_and_filled_after) {
  // Nothing is filled by static initialisation: the alerts' defaults are the lower
  // layers' own.
  for (const slot& s : all_slots()) {
    if (s.name != "regex_alert" && s.name != "error_alert") {
      EXPECT_FALSE(s.filled) << s.name << " filled before start";
    }
  }

  ws_context ctx(1u << 20);
  EXPECT_EQ(typeid(*ctx.objects), typeid(object_hooks));
  testing_support::run_script(")OFF\n", ctx);
  for (const slot& s : all_slots()) EXPECT_TRUE(s.filled) << s.name << " still empty after start";
  // The block made before the start has the object hooks of the classes.
  EXPECT_NE(typeid(*ctx.objects), typeid(object_hooks));
}

// Every slot of the sources is among those checked above: a function pointer or a table of
// calls declared `extern` in a header of src/.
TEST(hook_slots, every_declared_slot_is_checked) {
  const std::regex pointer(R"(extern\s+[^;()]*\(\s*\*\s*(\w+)\s*\)\s*\()");
  const std::regex table(R"(extern\s+(sf_\w+_handlers?|\w+_hooks|\w+_calls)\s+(\w+)\s*;)");
  std::set<std::string> checked;
  for (const slot& s : single_slots()) checked.insert(s.name);
  for (const slot& s : tables()) checked.insert(s.name.substr(0, s.name.find('[')));
  std::vector<std::string> unchecked;
  size_t found = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(KOVA_SOURCE_DIR "/src")) {
    if (e.path().extension() != ".h") continue;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::regex* r : {&pointer, &table})
      for (std::sregex_iterator m(text.begin(), text.end(), *r), end; m != end; ++m) {
        const std::string name = (*m)[m->size() - 1];
        ++found;
        if (!checked.count(name)) unchecked.push_back(name + " (" + e.path().filename().string() + ")");
      }
  }
  EXPECT_GE(found, checked.size());
  EXPECT_TRUE(unchecked.empty()) << "slots not checked: " << ::testing::PrintToString(unchecked);
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
