// Supervisor entry points for session input and output: the only way the
// interpreter reaches the session. Each is a thin layer over an operation of
// the task (core/task_io.h) with the interpreter's own bookkeeping: attention
// polling on output, the keying time of ⎕AI, the prompt and cursor requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/system_variables.h"
#include "core/workspace.h"

namespace kova {

// Fields of the supervisor area used here (byte offsets from its start).
namespace sup {
constexpr uint32_t print_width = 2;     // u16, copied to ⎕PW at clear
constexpr uint32_t quad_pr = 4;         // i16, negative: keep the ⍞ prompt as typed
constexpr uint32_t time_format = 6;     // u16
constexpr uint32_t start_clock = 460;   // u32, clock at sign-on (ms)
constexpr uint32_t keying_time = 464;   // u32 (ms)
constexpr uint32_t wait_clock = 468;    // u32, clock when the current input wait began
constexpr uint32_t attn_requests = 472; // u16, requests seen and not yet taken
constexpr uint32_t attn_accept = 474;   // u16, non-zero: requests are accepted
constexpr uint32_t tab_stops = 480;     // tab-stop table
constexpr uint32_t input_request = 4282; // u16: 0 none, 1 place the cursor, 2 prompt written
constexpr uint32_t cursor_pos = 4284;   // u32, cursor column for input request 1
}  // namespace sup

// Supervisor-area field access for a workspace.
inline uint8_t* sup_field(ws* w, uint32_t sup_byte) { return w->at(sup::rel(sup_byte)); }
inline uint16_t sup_rd16(ws* w, uint32_t sup_byte) { return rd16(sup_field(w, sup_byte)); }
inline void sup_wr16(ws* w, uint32_t sup_byte, uint16_t v) { wr16(sup_field(w, sup_byte), v); }
inline uint32_t sup_rd32(ws* w, uint32_t sup_byte) { return rd32(sup_field(w, sup_byte)); }
inline void sup_wr32(ws* w, uint32_t sup_byte, uint32_t v) { wr32(sup_field(w, sup_byte), v); }

// Milliseconds of a steady clock, as the 32-bit clock words of ⎕AI hold them.
uint32_t sup_clock_ms();

// --- Input -------------------------------------------------------------------
// Waits for an input line: 4 with the text and its length set, or 0 when no
// line was given.
int sup_lnin(const uint8_t** text, int32_t* length, ws* w);
// ⍞ input: `*n` is the buffer size on entry and the result length on return.
// 4, or 0 when no line was given.
int sup_qtqdi(int32_t* n, uint8_t* buffer, ws* w);
int sup_cget(ws* w);
void sup_promt(ws* w);
void sup_edit(uint32_t position, ws* w);

// --- Output ------------------------------------------------------------------
void sup_snd1c(uint8_t c, ws* w);
void sup_lnout(uint32_t length, const uint8_t* text, ws* w);
void sup_csend(uint8_t c);
// Writes the characters from start up to (not including) end as one line.
// The caller's text is only read.
void sup_lsend(const uint8_t* start, const uint8_t* end, ws* w);
uint8_t sup_logch(uint8_t c, ws* w);

// --- Attention, ⎕AI and settings -----------------------------------------------
int sup_attn(int16_t on, ws* w);
// ⎕AI: seven words; returns the processor time.
uint32_t sup_qai(uint32_t out[7], ws* w);
void sup_qpw(uint16_t width, ws* w);
void sup_qpr(int16_t c, ws* w);
uint8_t* sup_tabs(ws* w);
uint8_t ptrin(uint8_t c);
uint8_t sup_ptout(uint8_t c);
inline uint8_t sup_trout(uint8_t c) { return c; }
inline uint8_t sup_sprm(uint8_t c) { return c; }
void sup_ltrn(int ignored, const uint8_t* source, uint8_t* destination);
inline void sup_blot() {}
inline void sup_dupl() {}

}  // namespace kova
