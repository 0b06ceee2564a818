// Helpers shared by the system commands.
#include "commands/cmd_helpers.h"

#include <cstring>

#include "core/heap.h"
#include "host/charset_codes.h"

namespace kova {

namespace msg {
const uint8_t inv_msg[] = {10, 119, 115, 32, 105, 110, 118, 97, 108, 105, 100};  // WS INVALID
const uint8_t notswap[] = {56, 99, 97, 110, 110, 111, 116, 32, 108, 111, 97, 100, 32, 119, 115, 32, 115, 97, 118, 101, 100, 32, 117, 110, 100, 101, 114, 32, 100, 105, 102, 102, 101, 114, 101, 110, 116, 32, 98, 121, 116, 101, 32, 111, 114, 100, 101, 114, 32, 119, 105, 116, 104, 32, 34, 115, 105};  // CANNOT LOAD WS SAVED UNDER DIFFERENT BYTE ORDER WITH )SI
const uint8_t notlev1[] = {52, 119, 115, 32, 119, 97, 115, 32, 115, 97, 118, 101, 100, 32, 119, 105, 116, 104, 32, 34, 115, 105, 32, 95, 32, 99, 97, 110, 110, 111, 116, 32, 99, 111, 110, 118, 101, 114, 116, 32, 116, 111, 32, 110, 101, 119, 32, 102, 111, 114, 109, 97, 116};  // WS WAS SAVED WITH )SI - CANNOT CONVERT TO NEW FORMAT
const uint8_t wsdead[] = {40, 99, 97, 110, 110, 111, 116, 32, 114, 101, 115, 116, 97, 114, 116, 32, 97, 112, 108, 32, 95, 32, 119, 111, 114, 107, 115, 112, 97, 99, 101, 32, 99, 111, 114, 114, 117, 112, 116, 101, 100};  // CANNOT RESTART APL - WORKSPACE CORRUPTED
const uint8_t copncm[] = {12, 110, 111, 116, 32, 99, 111, 112, 105, 101, 100, 62, 32};  // NOT COPIED: 
const uint8_t notfdt[] = {11, 110, 111, 116, 32, 102, 111, 117, 110, 100, 62, 32};  // NOT FOUND: 
const uint8_t wsnft[] = {12, 119, 115, 32, 110, 111, 116, 32, 102, 111, 117, 110, 100};  // WS NOT FOUND
const uint8_t edit_error_msg[] = {16, 101, 114, 114, 111, 114, 32, 105, 110, 32, 34, 101, 100, 105, 116, 62, 32};  // ERROR IN )EDIT: 
const uint8_t classnull_msg[] = {34, 110, 117, 108, 108, 32, 99, 108, 97, 115, 115, 32, 100, 101, 102, 105, 110, 105, 116, 105, 111, 110, 32, 105, 110, 32, 116, 97, 114, 103, 101, 116, 32, 119, 115};  // NULL CLASS DEFINITION IN TARGET WS
const uint8_t wslktx[] = {9, 119, 115, 32, 108, 111, 99, 107, 101, 100};  // WS LOCKED
const uint8_t conttx[] = {8, 99, 111, 110, 116, 105, 110, 117, 101};  // CONTINUE
const uint8_t savedt[] = {7, 115, 97, 118, 101, 100, 32, 32};  // SAVED  
const uint8_t nsavt[] = {22, 110, 111, 116, 32, 115, 97, 118, 101, 100, 44, 32, 116, 104, 105, 115, 32, 119, 115, 32, 105, 115, 32};  // NOT SAVED, THIS WS IS 
const uint8_t notodt_class[] = {30, 110, 111, 116, 32, 119, 105, 116, 104, 32, 111, 112, 101, 110, 32, 99, 108, 97, 115, 115, 32, 100, 101, 102, 105, 110, 105, 116, 105, 111, 110};  // NOT WITH OPEN CLASS DEFINITION
const uint8_t notodt[] = {24, 110, 111, 116, 32, 119, 105, 116, 104, 32, 111, 112, 101, 110, 32, 100, 101, 102, 105, 110, 105, 116, 105, 111, 110};  // NOT WITH OPEN DEFINITION
const uint8_t ngniut[] = {24, 110, 111, 116, 32, 103, 114, 111, 117, 112, 101, 100, 44, 32, 110, 97, 109, 101, 32, 105, 110, 32, 117, 115, 101};  // NOT GROUPED, NAME IN USE
const uint8_t notstt[] = {7, 110, 111, 116, 32, 115, 101, 116};  // NOT SET
const uint8_t aretx[] = {4, 97, 114, 101, 32};  // ARE 
const uint8_t weretx[] = {5, 119, 101, 114, 101, 32};  // WERE 
const uint8_t wastx[] = {4, 119, 97, 115, 32};  // WAS 
const uint8_t istx[] = {3, 105, 115, 32};  // IS 
const uint8_t usedtx[] = {7, 44, 32, 117, 115, 101, 100, 32};  // , USED 
const uint8_t simsgt[] = {10, 115, 105, 32, 100, 97, 109, 97, 103, 101, 13};  // SI DAMAGE, carriage return
const uint8_t qlxtx[] = {4, 24, 76, 108, 120};                    // ⍎⎕LX
const uint8_t clnext[] = {6, 93, 76, 99, 108, 45, 49};            // →⎕CL+1
const uint8_t out_quads[] = {76, 112, 112, 32, 76, 105, 111, 32,  // ⎕PP ⎕IO
                             76, 99, 116, 32, 76, 102, 99, 32,    // ⎕CT ⎕FC
                             76, 114, 108, 32, 76, 112, 114, 32,  // ⎕RL ⎕PR
                             76, 108, 120, 0};                    // ⎕LX
}  // namespace msg

namespace {

bool letter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool name_char(uint8_t c, bool point) {
  return letter(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus || (point && c == ch::dot);
}

// The common scan: the name goes to `name`, a blank after it. Returns the
// ending character (a blank at the end of the text) and the name's length.
uint8_t scan_name(uint32_t& count, const uint8_t*& text, uint8_t* name, uint32_t& length, bool quad_first,
                  bool point) {
  length = 0;
  auto keep = [&](uint8_t c) {
    if (length < cmd::max_name) name[length] = c;
    ++length;
  };
  if (count > 0 && (letter(*text) || (quad_first && *text == ch::quad))) {
    keep(*text++);
    --count;
    while (count > 0 && name_char(*text, point)) {
      keep(*text++);
      --count;
    }
  }
  if (length > cmd::max_name) length = cmd::max_name;
  name[length] = ch::blank;
  return count > 0 ? *text : ch::blank;
}

}  // namespace

uint8_t sysgnm(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length) {
  length = 0;
  uint32_t n;
  uint8_t c = scan_name(count, text, name, n, false, true);
  length = static_cast<uint16_t>(n);
  return c;
}

uint8_t sysgns(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length) {
  uint32_t n;
  uint8_t c = scan_name(count, text, name, n, false, true);
  name[n] = 0;
  length = static_cast<uint16_t>(n);
  return c;
}

uint8_t sysgnm_q(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length) {
  uint32_t n;
  uint8_t c = scan_name(count, text, name, n, true, false);
  length = static_cast<uint16_t>(n);
  return c;
}

void blank_field(uint8_t* field) { std::memset(field, ch::blank, 30); }

uint32_t csymct(uint32_t& slots, uint32_t& end, const ws* w) {
  slots = w->sym_count;
  uint32_t used = 0;
  uint32_t e = wsl::user_symtab;
  for (uint32_t i = 0; i < slots; ++i, e += 16) used += w->at(e)[9] != 0;
  end = e;
  return used;
}


}  // namespace kova
