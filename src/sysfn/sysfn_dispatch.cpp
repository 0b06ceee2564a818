// Running a system function or niladic system name by its handler code.
#include <span>
#include <vector>

#include "commands/libraries.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/values.h"
#include "files/native_functions.h"
#include "files/cf_errors.h"
#include "files/quad_f.h"
#include "format/quad_fmt.h"
#include "sysfn/box.h"
#include "sysfn/cursor_config.h"
#include "sysfn/data_representation.h"
#include "sysfn/error_text.h"
#include "sysfn/host_functions.h"
#include "sysfn/import_export.h"
#include "sysfn/host_results.h"
#include "sysfn/name_queries.h"
#include "sysfn/niladic_values.h"
#include "sysfn/quad_conversions.h"
#include "sysfn/search_replace.h"
#include "sysfn/shared_variables.h"
#include "sysfn/stop_trace.h"
#include "sysfn/system_names.h"
#include "sysfn/time_format.h"
#include "sysfn/window_requests.h"

namespace kova {

namespace {

// The handlers by code. Each system function's handler is entered here as it
// is built; a code without one is refused with NONCE ERROR meanwhile.
template <typename Fn>
struct handler_row {
  uint32_t code;
  Fn fn;
};
void evaluator_monadic(sf_monadic_handler fn, uint32_t right, ws* w) {
  if (!fn) noncer_1(w);
  fn(right, w);
}
void evaluator_dyadic(sf_dyadic_handler fn, uint32_t left, uint32_t right, ws* w) {
  if (!fn) noncer_1(w);
  fn(left, right, w);
}
constexpr handler_row<sf_monadic_handler> monadic_rows[] = {
    {0x1010, [](uint32_t r, ws* w) { evaluator_monadic(sf_evaluator.quadec_monadic, r, w); }},
    {0x121B, [](uint32_t r, ws* w) { evaluator_monadic(sf_evaluator.qers_monadic, r, w); }},
    {0x121D, [](uint32_t r, ws* w) { evaluator_monadic(sf_evaluator.quades_monadic, r, w); }},
    {0xD72, [](uint32_t r, ws* w) { evaluator_monadic(sf_evaluator.quadnew_monadic, r, w); }},
    {0xD36, sfcr_monadic}, {0xD39, sfnc_monadic}, {0xD3A, sfnl_monadic}, {0xD43, sfbox_monadic},
    {0xD4A, sfaf_monadic}, {0xD50, sfvi_monadic}, {0xD51, sffi_monadic}, {0xD52, sfucs_monadic},
    {0xD3B, sfst_monadic}, {0xD3C, sftrace_monadic}, {0xD44, sferx_monadic}, {0xD45, qdbr_monadic},
    {0xD46, sfmount_monadic}, {0xD56, sflib_monadic},
    {0xD38, [](uint32_t r, ws* w) { evaluator_monadic(sf_definition.quadfx_monadic, r, w); }},
    {0xD37, [](uint32_t r, ws* w) { evaluator_monadic(sf_definition.quadex_monadic, r, w); }},
    {0xD47, [](uint32_t r, ws* w) { evaluator_monadic(sf_definition.q1421_monadic, r, w); }},
    // native files
    {0x70E, sfnuntie_monadic}, {0x70B, sfnread_monadic}, {0x709, sfnerase_monadic},
    {0x70D, sfnsize_monadic}, {0x70C, sfnlock_monadic}, {0x70A, sfntype_monadic},
    // component files
    {0xB0E, sffcsize}, {0xB0F, sffdelete}, {0xB10, sffdrop}, {0xB11, sfferase_monadic},
    {0xB12, sffhold}, {0xB13, sfflib}, {0xB14, sffrdac}, {0xB15, sffrdci},
    {0xB16, sffrdfi}, {0xB17, sffread}, {0xB18, sffsize}, {0xB19, sffuntie},
    // search and replace
    {0xD41, qss_monadic},
    // shared variables, the host-facing functions, cursor control
    {0xD3D, qsvo_monadic}, {0xD3E, qsvr_monadic}, {0xD3F, qsvc_monadic}, {0xD40, qsvq_monadic},
    {0xD4B, sfhost_monadic}, {0xD49, sfedit_monadic}, {0xD4F, sfdisplay_monadic}, {0xD53, sfpfkeys_monadic},
    {0xD54, sfsql_monadic}, {0xD55, sfchart_monadic}, {0xD35, sfdl_monadic}, {0xD34, sfhc_monadic},
    {0xD48, qcc_monadic},
    // import and export
    {0xD77, sfimport_monadic},
    // window objects and external functions
    {0xD4C, sfwi_monadic},
    {0xD4D, [](uint32_t r, ws* w) { evaluator_monadic(sf_host_links.quadwe_monadic, r, w); }},
    {0xD4E, [](uint32_t r, ws* w) { evaluator_monadic(sf_host_links.quadna_monadic, r, w); }},
};
constexpr handler_row<sf_dyadic_handler> dyadic_rows[] = {
    {0x100F, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_evaluator.quadea_dyadic, l, r, w); }},
    {0x121C, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_evaluator.qers_dyadic, l, r, w); }},
    {0x121E, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_evaluator.quades_dyadic, l, r, w); }},
    {0xD73, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_evaluator.quadnew_dyadic, l, r, w); }},
    {0xD02, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_evaluator.quadtf_dyadic, l, r, w); }},
    {0xC03, qfmt_dyadic},
    {0xD58, sfcr_dyadic}, {0xD65, sfnl_dyadic}, {0xD57, sfbox_dyadic}, {0xD5A, sfat_dyadic},
    {0xD5B, sfst_dyadic}, {0xD5C, sftrace_dyadic}, {0xD64, qdbr_dyadic},
    {0xD6B, sflib_dyadic}, {0xD5D, sfdr_dyadic},
    {0xD59, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_definition.quadfx_dyadic, l, r, w); }},
    {0xD66, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_definition.quadov_dyadic, l, r, w); }},
    // native files
    {0x701, sfncreate_dyadic}, {0x706, sfntie_dyadic}, {0x708, sfnwrite_dyadic},
    {0x704, sfnreplace_dyadic}, {0x700, sfnappend_dyadic}, {0x702, sfnerase_dyadic},
    {0x703, sfnrename_dyadic}, {0x705, sfnresize_dyadic}, {0x707, sfntype_dyadic},
    // component files
    {0xB03, sffwrite}, {0xB04, sffappend}, {0xB05, sffreplace}, {0xB06, sffrename},
    {0xB07, sffresize}, {0xB08, sffstac}, {0xB09, sffcreate}, {0xB0A, sfftie},
    {0xB0B, sffstie}, {0xB0C, sfferase_dyadic}, {0xB0D, sffdup},
    // search and replace
    {0xD78, qss_dyadic},
    // shared variables, the host-facing functions, configuration
    {0xD5E, qsvo_dyadic}, {0xD5F, qsvc_dyadic},
    {0xD62, sfhost_dyadic}, {0xD61, sfedit_dyadic}, {0xD68, sfpfkeys_dyadic}, {0xD69, sfsql_dyadic},
    {0xD6A, sfchart_dyadic}, {0xD6C, sftr_dyadic},
    {0xD60, qconf_dyadic},
    // import and export
    {0xD76, sfexport_dyadic},
    // window objects and external functions
    {0xD67, sfwi_dyadic},
    {0xD63, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_host_links.quadwe_dyadic, l, r, w); }},
    {0xD6D, [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(sf_host_links.quadna_dyadic, l, r, w); }},
};
constexpr std::span<const handler_row<sf_monadic_handler>> monadic_handlers{monadic_rows};
constexpr std::span<const handler_row<sf_dyadic_handler>> dyadic_handlers{dyadic_rows};
constexpr handler_row<sf_niladic_handler> niladic_rows[] = {
    {0xD08, sflc},    {0xD09, sfts},    {0xD0A, sfai},    {0xD0B, sful},    {0xD0C, sfid},
    {0xD0D, sfwa},    {0xD0E, sfav},    {0xD0F, sftt},    {0xD10, sfa},     {0xD11, sfau},
    {0xD12, sfb},     {0xD13, sfbu},    {0xD14, sf_c},    {0xD15, sfd},     {0xD16, sfi},
    {0xD17, sfiu},    {0xD18, sfl},     {0xD19, sfr},     {0xD1A, sft},     {0xD1B, sfler},
    {0xD1C, sfcl},    {0xD1D, sfn},     {0xD1E, sfyu},    {0xD1F, sfw},     {0xD20, sfm},
    {0xD21, sferm},   {0xD22, sfet},    {0xD23, sftc},    {0xD29, sftcbel}, {0xD2A, sftcbs},
    {0xD2B, sftcdel}, {0xD2C, sftcesc}, {0xD2D, sftcff},  {0xD2E, sftclf},  {0xD2F, sftcnl},
    {0x500, [](ws* w) { if (!sf_quad_si) noncer_1(w); sf_quad_si(w); }},
    {0xD30, sftcnul}, {0xD31, sftcht},  {0xD32, sfwssize}, {0xD33, sfsymb},
    {0xD24, sfem},    {0xD25, sftime},
    // native files
    {0x710, sfnnums}, {0x70F, sfnnames}, {0x711, sfnerror},
    // component files
    {0xB26, sfferror}, {0xD70, sffnames}, {0xD71, sffnums},
    // window objects
    {0xD26, sfev},
};
constexpr std::span<const handler_row<sf_niladic_handler>> niladic_handlers{niladic_rows};

// The rows entered from above, by valence.
template <typename Fn>
std::vector<handler_row<Fn>>& entered_rows() {
  static std::vector<handler_row<Fn>> rows;
  return rows;
}

template <typename Fn>
void enter_row(uint32_t code, Fn fn) {
  auto& rows = entered_rows<Fn>();
  for (auto& r : rows)
    if (r.code == code) {
      r.fn = fn;
      return;
    }
  rows.push_back({code, fn});
}

template <typename Fn>
Fn find_handler(std::span<const handler_row<Fn>> rows, uint32_t code) {
  for (const auto& r : rows)
    if (r.code == code) return r.fn;
  for (const auto& r : entered_rows<Fn>())
    if (r.code == code) return r.fn;
  return nullptr;
}

// The codes the dispatch answers itself, whatever the valence.
void common_codes(uint32_t code, ws* w) {
  if (code == hid::nonce) noncer_1(w);
  if (code == hid::valence) valence_error(w);
}

void check_argument(uint32_t arg, uint16_t flags, uint16_t nested_bit, uint16_t object_bit, ws* w) {
  const uint8_t type = arr_type(w, arg);
  if (type == ty::nested && !(flags & nested_bit)) domner(w);
  if (type == ty::object_ref && !(flags & object_bit)) domner(w);
}

// Monadic ⎕DR, answered here: the argument's internal type as a small code.
// An empty integer vector in a block longer than a plain one is an overlay.
constexpr uint32_t dr_monadic = 0xD42;
constexpr uint32_t plain_empty_vector = 16;

void sfdr_monadic(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  int32_t code = (type - 3) / 2;
  if (type == ty::object_ref) code = 7;
  if (type == ty::integer && arr_rank(w, right) == 1 && arr_shape(w, right, 0) == 0 &&
      blk_length(w, right) > plain_empty_vector)
    code = 5;
  wri32(oprslt(1, 0, ty::integer, 0, w), code);
}

}  // namespace

sf_evaluator_handlers sf_evaluator;
sf_definition_handlers sf_definition;
sf_niladic_handler sf_quad_si = nullptr;

void enter_sf_monadic(uint32_t code, sf_monadic_handler fn) { enter_row(code, fn); }
void enter_sf_dyadic(uint32_t code, sf_dyadic_handler fn) { enter_row(code, fn); }
void enter_sf_niladic(uint32_t code, sf_niladic_handler fn) { enter_row(code, fn); }

void sf_call_monadic(uint32_t number, uint32_t right, ws* w) {
  if (number >= sf::count) sup_syser("aplsfnex", 1, w);
  const uint16_t flags = sfflags[number];
  check_argument(right, flags, sf::right_nested, sf::right_object, w);
  const uint32_t code = sftab_monadic[number];
  common_codes(code, w);
  if (code == sf::desc_monadic) domner(w);
  if (code == dr_monadic) return sfdr_monadic(right, w);
  sf_monadic_handler fn = find_handler(monadic_handlers, code);
  if (!fn) noncer_1(w);
  fn(right, w);
}

void sf_call_dyadic(uint32_t number, uint32_t left, uint32_t right, ws* w) {
  if (number >= sf::count) sup_syser("aplsfnex", 2, w);
  const uint16_t flags = sfflags[number];
  check_argument(right, flags, sf::right_nested, sf::right_object, w);
  check_argument(left, flags, sf::left_nested, sf::left_object, w);
  const uint32_t code = sftab_dyadic[number];
  common_codes(code, w);
  sf_dyadic_handler fn = find_handler(dyadic_handlers, code);
  if (!fn) noncer_1(w);
  fn(left, right, w);
}

void sf_call_niladic(uint32_t number, ws* w) {
  if (number >= sf::count) sup_syser("aplsfnex", 3, w);
  const uint32_t code = sftab_niladic[number];
  common_codes(code, w);
  if (code == sf::ref_niladic || code == sf::val_niladic) synter(w);
  sf_niladic_handler fn = find_handler(niladic_handlers, code);
  if (!fn) noncer_1(w);
  fn(w);
}

}  // namespace kova
