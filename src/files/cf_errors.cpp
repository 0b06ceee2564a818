// Raising the errors of the component files, and ⎕FERROR.
#include "files/cf_errors.h"

#include <cstring>

#include "core/attention.h"
#include "core/errors.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "files/cf_ties.h"
#include "host/charset_codes.h"

namespace kova {

namespace {
constexpr uint32_t ferror_reserve = 100;  // free bytes ⎕FERROR leaves
}

// File codes lie four apart, so the division numbers them from 1: 68 gives (68 − 36) / 4 + 1 = 9,
// the pair 6 9. A code outside the listed ones gives 0 1.
et_pair cf_error_pair(int code) {
  if (code == cferr::ws_full) return {1, 3};
  if (code == cferr::domain) return {5, 4};
  if (code == cferr::interrupt) return {1, 1};
  if (code >= cferr::unauthorized && code <= cferr::unit_not_found)
    return {6, static_cast<int16_t>((code - cferr::unauthorized) / 4 + 1)};
  return {0, 1};
}

void write_latest_error_afl(ws* w) {
  const uint8_t* text = latest_error_afl(w);
  // Only this one bit is remembered: a caller that had it set finds it set again, while other
  // state bits changed during the output keep their new values.
  const uint16_t was = w->state & st::writing_error;
  w->state |= st::writing_error;
  sup_lnout(static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(text))), text, w);
  if (sup_rd16(w, sup::input_request) == 0) sup_snd1c(ch::carriage_return, w);
  w->state = static_cast<uint16_t>((w->state & ~st::writing_error) | was);
  // An interrupt requested while the text was written is taken now.
  check_attention(w);
}

void flerr(int code, ws* w) {
  switch (code) {
    // The cases have no break and rely on the raisers not returning; a return would run on into
    // the next case.
    case cferr::ws_full: xwsfll(w);
    case cferr::domain: domner(w);
    case cferr::length: lener(w);
    case cferr::nonce: noncer(w);
    case cferr::interrupt: synatn(w->state, w);
    default: break;
  }
  if (code >= cferr::unauthorized && code <= cferr::unit_not_found) {
    // Without a trap the user sees first why the host refused.
    if (code == cferr::io_error && w->trap_word == 0) write_latest_error_afl(w);
    const et_pair et = cf_error_pair(code);
    w->et_major = static_cast<uint16_t>(et.major);
    w->et_minor = static_cast<uint16_t>(et.minor);
    error(code, w);
  }
  sv_error(code, w);
}

void sfferror(ws* w) {
  const uint8_t* text = latest_error_afl(w);
  const uint32_t n = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(text)));
  // The reserve is tested first so that the subtraction after it cannot go below zero. With 150
  // bytes free, a text of up to 50 bytes passes.
  if (w->sp - w->heap_top < ferror_reserve || n > w->sp - w->heap_top - ferror_reserve) xwsfll(w);
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  std::memcpy(p + 4, text, n);
}

}  // namespace kova
