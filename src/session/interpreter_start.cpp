// Interpreter start and the clear of a running interpreter.
#include <cstring>
#include <typeinfo>

#include "commands/libraries.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "eval/eval_hooks.h"
#include "session/immediate.h"
#include "core/host_links.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "format/session_output.h"
#include "core/task_io.h"
#include "session/external_call.h"
#include "objects/external_objects.h"
#include "session/host_channel.h"
#include "files/native_ties.h"
#include "processors/processors.h"

namespace kova {

namespace {

// Brings an interpreter up on a workspace block and clears a running one. Start values go into the
// supervisor area first, because that area lies outside what a clear resets, and each clear then
// copies print width, time format and precision from there into the fresh workspace. Both paths
// meet in sup_clear, which clears, announces the workspace and enters intptr. A start workspace
// named in the settings is remembered as a flag that the first clear uses up.
constexpr uint16_t default_qpr = 32;

// The time-format code from the three characters of the time_fmt setting.
uint16_t time_format_code(const char* s) {
  uint8_t c[3] = {'0', '0', '0'};
  for (int i = 0; i < 3 && s && s[i]; ++i) c[i] = static_cast<uint8_t>(s[i]);
  auto digit = [](uint8_t x) { return static_cast<uint8_t>(x >= '0' && x <= '9' ? x - '0' : 0); };
  uint8_t code[2];
  code[0] = static_cast<uint8_t>(digit(c[1]) + (c[2] == '1' ? 128 : 0));
  code[1] = digit(c[0]);
  return rd16(code);
}

}  // namespace

void install_eval_hooks() {
  install_evaluator_layer();
  install_operator_layer();
  install_function_layer();
  install_object_layer();
  install_session_layer();
  install_execute_hooks();
  install_object_hooks();
  install_system_variable_hooks();
  install_class_definition_hooks();
  install_quad_input_hook();
  install_try_hook();
  install_quad_si_hook();
  install_external_objects_hooks();
  install_external_functions_hooks();
  install_window_events_hooks();
  install_definition_hooks();
  install_shared_release_hooks();
  install_saved_header_check();
  install_member_cache_hook();
}

void apl(const start_settings& s, ws* w) {
  install_eval_hooks();
  // A block made before the hooks were in holds the core's inert object hooks.
  ws_context& ctx = context_of(w);
  // The exact dynamic type is compared, so hooks of a derived class stay in place.
  if (typeid(*ctx.objects) == typeid(object_hooks)) ctx.objects = make_object_hooks();
  uint8_t* area = w->at(sup::rel(0));
  // The size is read before the area is zeroed and written back after it, since the memset wipes
  // it too.
  const uint32_t size = rd32(area + sup::ws_size);
  std::memset(area, 0, sup::size);
  wr32(area + sup::ws_size, size);
  wr32(area + sup::session_id, s.session_number);
  sup_wr16(w, sup::attn_requests, 0);
  ctx.start_ws_named = s.start_workspace && *s.start_workspace;
  sup_wr16(w, sup::quad_pr, default_qpr);
  sup_wr32(w, sup::start_clock, sup_clock_ms());
  // Both limits are allowed: 40 and 390 are kept, while 39 or 391 gives 80.
  const int pw = s.quad_pw >= 40 && s.quad_pw <= 390 ? s.quad_pw : 80;
  sup_wr16(w, sup::print_width, static_cast<uint16_t>(pw));
  sup_wr16(w, sup::time_format, time_format_code(s.time_fmt));
  wr32(area + sup::user_number, s.user_number);
  wr32(area + sup::terminal_type, s.terminal_type);
  w->obj_pool = 0;
  install_external_calls(w);
  install_host_channel(w);
  init_libraries(w);
  wsfile::install_workspace_test();
  // This comes last because the clear reads back the width, time format, precision and start flag
  // stored above.
  sup_clear(w);
}

void sup_clear(ws* w) {
  clear_and_announce(w);
  intptr(w);
}

void resize_ws(uint32_t size, ws* w) {
  close_external_interfaces(w);  // the objects stay behind in the old block
  if (task_io* t = task_of(w)) t->change_ws_size(size);
  sup_off(1, w);
}

// Whatever refers to the old contents is released before clear_ws, and the session's settings are
// put back after it. The task may be null, so each use of t is tested.
void clear_and_announce(ws* w) {
  task_io* t = task_of(w);
  if (t) t->tidy_on_clear();
  nuntie_all(w);  // native ties do not outlive a clear
  unload_all_aps(w);  // nor loaded processors
  close_external_interfaces(w);  // nor the objects of external libraries
  sup_wr16(w, sup::attn_accept, 0);
  sup_wr16(w, sup::attn_requests, 0);
  w->state &= static_cast<uint16_t>(~st::attention_seen);
  if (t) t->set_attention(0);

  clear_ws(w);
  context_of(w).channel->workspace_replaced();
  // Zeroed a second time, so that a request counted while the clear ran is dropped as well.
  sup_wr16(w, sup::attn_requests, 0);
  set_sysvar_number(w, sysv::qpw, sup_rd16(w, sup::print_width));
  w->tfmt = sup_rd16(w, sup::time_format);
  set_sysvar_number(w, sysv::qpr, sup_rd16(w, sup::quad_pr));

  ws_context& ctx = context_of(w);
  if (ctx.start_ws_named) {
    // The flag falls before input starts, so a later clear takes the ordinary path and writes the
    // clear workspace's name.
    ctx.start_ws_named = false;
    sup_wr16(w, sup::attn_accept, 1);
    if (t) t->set_attention(1);
    inten_runtime(w);
  }
  for (uint8_t c : clear_ws_name) cdisp(c, w);
  if (t) t->new_wsid();
  sup_wr16(w, sup::attn_accept, 1);
  if (t) t->set_attention(1);
}

}  // namespace kova
