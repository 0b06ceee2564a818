// Helpers shared by the system commands: the name and number scanners of a
// command line, the command unit's message texts, the count of symbols in
// use, and the compaction that follows the creation of names.
//
// All texts are in the internal character set. Message texts are counted
// strings: a length byte, then the characters.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace cmd {
constexpr uint32_t max_name = 60;       // characters of a scanned name that are kept
constexpr uint32_t scratch_size = 64;   // bytes a scratch name buffer must hold
}  // namespace cmd

// Message texts of the command unit.
namespace msg {
extern const uint8_t inv_msg[];         // WS INVALID
extern const uint8_t notswap[];         // CANNOT LOAD WS SAVED UNDER DIFFERENT BYTE ORDER WITH )SI
extern const uint8_t notlev1[];         // WS WAS SAVED WITH )SI - CANNOT CONVERT TO NEW FORMAT
extern const uint8_t wsdead[];          // CANNOT RESTART APL - WORKSPACE CORRUPTED
extern const uint8_t copncm[];          // NOT COPIED:
extern const uint8_t notfdt[];          // NOT FOUND:
extern const uint8_t wsnft[];           // WS NOT FOUND
extern const uint8_t edit_error_msg[];  // ERROR IN )EDIT:
extern const uint8_t classnull_msg[];   // NULL CLASS DEFINITION IN TARGET WS
extern const uint8_t wslktx[];          // WS LOCKED
extern const uint8_t conttx[];          // CONTINUE
extern const uint8_t savedt[];          // SAVED   (two blanks)
extern const uint8_t nsavt[];           // NOT SAVED, THIS WS IS
extern const uint8_t notodt_class[];    // NOT WITH OPEN CLASS DEFINITION
extern const uint8_t notodt[];          // NOT WITH OPEN DEFINITION
extern const uint8_t ngniut[];          // NOT GROUPED, NAME IN USE
extern const uint8_t notstt[];          // NOT SET
extern const uint8_t aretx[];           // ARE
extern const uint8_t weretx[];          // WERE
extern const uint8_t wastx[];           // WAS
extern const uint8_t istx[];            // IS
extern const uint8_t usedtx[];          // , USED
extern const uint8_t simsgt[];          // SI DAMAGE, ending with a carriage return
// Executed, not shown: ⍎⎕LX after a load, →⎕CL+1 after a load from an
// executed expression (counted), and the system variables that )OUT writes
// (a zero-ended text).
extern const uint8_t qlxtx[];
extern const uint8_t clnext[];
extern const uint8_t out_quads[];
}  // namespace msg

// Name scanners. Each reads from (remaining count, text), advancing both,
// copies the name into `name` (at least `cmd::scratch_size` bytes), writes one
// blank after it and returns the character that ended the name (a blank when
// the text ran out). A name starts with a letter (A-Z, a-z, ∆, ⍙) and goes on
// with letters, digits, _, ¯ and the point; at most 60 characters are kept,
// further name characters are read and dropped. When the first character is
// not a letter the name is empty.
//   sysgnm   also gives the name's length (cleared first)
//   sysgns   also writes a zero byte after the name (in place of the blank)
//   sysgnm_q a letter or ⎕ first, no point; for the lists of )IN and )OUT
uint8_t sysgnm(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length);
uint8_t sysgns(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length);
uint8_t sysgnm_q(uint32_t& count, const uint8_t*& text, uint8_t* name, uint16_t& length);

// Fills 30 blanks.
void blank_field(uint8_t* field);

// The number of user symbol slots in use (name length not 0); `slots` gets
// the number of slots and `end` the offset just past the last.
uint32_t csymct(uint32_t& slots, uint32_t& end, const ws* w);


}  // namespace kova
