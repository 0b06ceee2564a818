// The system-name tables and the handler rows that system_names.def
// generates, compared entry for entry with the tables they replaced: the
// five positional tables and the dispatch's rows as they stood, kept below
// as data.
#include "sysfn/system_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>

#include "commands/libraries.h"
#include "core/clear.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/values.h"
#include "files/native_functions.h"
#include "files/cf_errors.h"
#include "files/quad_f.h"
#include "format/quad_fmt.h"
#include "host/charset_codes.h"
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
#include "sysfn/time_format.h"
#include "sysfn/window_requests.h"

namespace kova {
namespace {


// Checks the generated system-name tables and handler rows against a recorded copy. The name, flag
// and three code tables share one index per system name and are compared position by position. The
// codes in the monadic, dyadic and niladic tables are the keys of the handler rows, so the rows
// are compared by code, and those with a direct handler by function address as well. Rows that go
// through a replaceable function pointer are called with marker functions installed, and rows that
// answer with an error are called to see which error they raise. Codes entered by other layers
// must have no row, only the recorded number.
template <typename Fn>
struct old_fn_row {
  // The key that ties the row to a code table: 0xD36 stands at index 32 of old_monadic, which is
  // ⎕CR, and leads to sfcr_monadic.
  uint32_t code;
  // Compared by address with the generated row's function, so even a wrapper that behaves the same
  // counts as a difference.
  Fn fn;
};
// Pairs a code with the place of a function pointer instead of a function, because what the
// pointer holds can change while the program runs. Comparing addresses would say nothing about
// such a row, so routes() swaps the pointers and watches which one a call reaches.
template <typename Fn>
struct old_via_row {
  // Found in the code table of the same valence, as with old_fn_row. same_codes() only asks that a
  // row with this code exists and leaves its function to routes().
  uint32_t code;
  Fn* target;  // the holder's field the row calls through
};

// --- The tables as they were ---------------------------------------------------------

constexpr uint8_t old_sftab[164][sf::name_size] = {
    {ch::quad, ch::L, ch::C},  // 0 ⎕LC
    {ch::quad, ch::T, ch::S},  // 1 ⎕TS
    {ch::quad, ch::A, ch::I},  // 2 ⎕AI
    {ch::quad, ch::U, ch::L},  // 3 ⎕UL
    {ch::quad, ch::I, ch::D},  // 4 ⎕ID
    {ch::quad, ch::W, ch::A},  // 5 ⎕WA
    {ch::quad, ch::A, ch::V},  // 6 ⎕AV
    {ch::quad, ch::T, ch::T},  // 7 ⎕TT
    {ch::quad, ch::A},  // 8 ⎕A
    {ch::quad, ch::a},  // 9 ⎕a
    {ch::quad, ch::B},  // 10 ⎕B
    {ch::quad, ch::b},  // 11 ⎕b
    {ch::quad, ch::C},  // 12 ⎕C
    {ch::quad, ch::D},  // 13 ⎕D
    {ch::quad, ch::I},  // 14 ⎕I
    {ch::quad, ch::i},  // 15 ⎕i
    {ch::quad, ch::L},  // 16 ⎕L
    {ch::quad, ch::R},  // 17 ⎕R
    {ch::quad, ch::T},  // 18 ⎕T
    {ch::quad, ch::L, ch::E, ch::R},  // 19 ⎕LER
    {ch::quad, ch::C, ch::L},  // 20 ⎕CL
    {ch::quad, ch::N},  // 21 ⎕N
    {ch::quad, ch::y},  // 22 ⎕y
    {ch::quad, ch::W},  // 23 ⎕W
    {ch::quad, ch::M},  // 24 ⎕M
    {ch::quad, ch::S, ch::I},  // 25 ⎕SI
    {ch::quad, ch::E, ch::R, ch::M},  // 26 ⎕ERM
    {ch::quad, ch::E, ch::T},  // 27 ⎕ET
    {ch::quad, ch::T, ch::C},  // 28 ⎕TC
    {ch::quad, ch::E, ch::M},  // 29 ⎕EM
    {ch::quad, ch::H, ch::C},  // 30 ⎕HC
    {ch::quad, ch::D, ch::L},  // 31 ⎕DL
    {ch::quad, ch::C, ch::R},  // 32 ⎕CR
    {ch::quad, ch::O, ch::V},  // 33 ⎕OV
    {ch::quad, ch::E, ch::X},  // 34 ⎕EX
    {ch::quad, ch::F, ch::X},  // 35 ⎕FX
    {ch::quad, ch::N, ch::C},  // 36 ⎕NC
    {ch::quad, ch::N, ch::L},  // 37 ⎕NL
    {ch::quad, ch::S, ch::T, ch::O, ch::P},  // 38 ⎕STOP
    {ch::quad, ch::T, ch::R, ch::A, ch::C, ch::E},  // 39 ⎕TRACE
    {ch::quad, ch::S, ch::V, ch::O},  // 40 ⎕SVO
    {ch::quad, ch::S, ch::V, ch::R},  // 41 ⎕SVR
    {ch::quad, ch::S, ch::V, ch::C},  // 42 ⎕SVC
    {ch::quad, ch::S, ch::V, ch::Q},  // 43 ⎕SVQ
    {ch::quad, ch::S, ch::S},  // 44 ⎕SS
    {ch::quad, ch::D, ch::R},  // 45 ⎕DR
    {ch::quad, ch::E, ch::R, ch::S},  // 46 ⎕ERS
    {ch::quad, ch::B, ch::O, ch::X},  // 47 ⎕BOX
    {ch::quad, ch::E, ch::R, ch::X},  // 48 ⎕ERX
    {ch::quad, ch::D, ch::B, ch::R},  // 49 ⎕DBR
    {ch::quad, ch::M, ch::O, ch::U, ch::N, ch::T},  // 50 ⎕MOUNT
    {ch::quad, ch::digit(1), ch::digit(4), ch::digit(2), ch::digit(1)},  // 51 ⎕1421
    {ch::quad, ch::F, ch::M, ch::T},  // 52 ⎕FMT
    {ch::quad, ch::C, ch::O, ch::N, ch::F},  // 53 ⎕CONF
    {ch::quad, ch::C, ch::C},  // 54 ⎕CC
    {ch::quad, ch::E, ch::D, ch::I, ch::T},  // 55 ⎕EDIT
    {ch::quad, ch::E, ch::A},  // 56 ⎕EA
    {ch::quad, ch::E, ch::C},  // 57 ⎕EC
    {ch::quad, ch::E, ch::S},  // 58 ⎕ES
    {ch::quad, ch::A, ch::F},  // 59 ⎕AF
    {ch::quad, ch::A, ch::T},  // 60 ⎕AT
    {ch::quad, ch::T, ch::F},  // 61 ⎕TF
    {ch::quad, ch::T, ch::I, ch::M, ch::E},  // 62 ⎕TIME
    {ch::quad, ch::H, ch::O, ch::S, ch::T},  // 63 ⎕HOST
    {ch::quad, ch::N, ch::A, ch::P, ch::P, ch::E, ch::N, ch::D},  // 64 ⎕NAPPEND
    {ch::quad, ch::N, ch::C, ch::R, ch::E, ch::A, ch::T, ch::E},  // 65 ⎕NCREATE
    {ch::quad, ch::N, ch::E, ch::R, ch::A, ch::S, ch::E},  // 66 ⎕NERASE
    {ch::quad, ch::N, ch::E, ch::R, ch::R, ch::O, ch::R},  // 67 ⎕NERROR
    {ch::quad, ch::N, ch::L, ch::O, ch::C, ch::K},  // 68 ⎕NLOCK
    {ch::quad, ch::N, ch::N, ch::A, ch::M, ch::E, ch::S},  // 69 ⎕NNAMES
    {ch::quad, ch::N, ch::N, ch::U, ch::M, ch::S},  // 70 ⎕NNUMS
    {ch::quad, ch::N, ch::R, ch::E, ch::A, ch::D},  // 71 ⎕NREAD
    {ch::quad, ch::N, ch::R, ch::E, ch::N, ch::A, ch::M, ch::E},  // 72 ⎕NRENAME
    {ch::quad, ch::N, ch::R, ch::E, ch::P, ch::L, ch::A, ch::C, ch::E},  // 73 ⎕NREPLACE
    {ch::quad, ch::N, ch::R, ch::E, ch::S, ch::I, ch::Z, ch::E},  // 74 ⎕NRESIZE
    {ch::quad, ch::N, ch::S, ch::I, ch::Z, ch::E},  // 75 ⎕NSIZE
    {ch::quad, ch::N, ch::T, ch::I, ch::E},  // 76 ⎕NTIE
    {ch::quad, ch::N, ch::U, ch::N, ch::T, ch::I, ch::E},  // 77 ⎕NUNTIE
    {ch::quad, ch::N, ch::W, ch::R, ch::I, ch::T, ch::E},  // 78 ⎕NWRITE
    {ch::quad, ch::W, ch::I},  // 79 ⎕WI
    {ch::quad, ch::W, ch::E},  // 80 ⎕WE
    {ch::quad, ch::E, ch::V},  // 81 ⎕EV
    {ch::quad, ch::W, ch::S, ch::E, ch::L, ch::F},  // 82 ⎕WSELF
    {ch::quad, ch::N, ch::A},  // 83 ⎕NA
    {ch::quad, ch::N, ch::T, ch::Y, ch::P, ch::E},  // 84 ⎕NTYPE
    {ch::quad, ch::W, ch::A, ch::R, ch::G},  // 85 ⎕WARG
    {ch::quad, ch::D, ch::I, ch::S, ch::P, ch::L, ch::A, ch::Y},  // 86 ⎕DISPLAY
    {ch::quad, ch::V, ch::I},  // 87 ⎕VI
    {ch::quad, ch::F, ch::I},  // 88 ⎕FI
    {ch::quad, ch::T, ch::C, ch::B, ch::E, ch::L},  // 89 ⎕TCBEL
    {ch::quad, ch::T, ch::C, ch::B, ch::S},  // 90 ⎕TCBS
    {ch::quad, ch::T, ch::C, ch::D, ch::E, ch::L},  // 91 ⎕TCDEL
    {ch::quad, ch::T, ch::C, ch::E, ch::S, ch::C},  // 92 ⎕TCESC
    {ch::quad, ch::T, ch::C, ch::F, ch::F},  // 93 ⎕TCFF
    {ch::quad, ch::T, ch::C, ch::L, ch::F},  // 94 ⎕TCLF
    {ch::quad, ch::T, ch::C, ch::N, ch::L},  // 95 ⎕TCNL
    {ch::quad, ch::T, ch::C, ch::N, ch::U, ch::L},  // 96 ⎕TCNUL
    {ch::quad, ch::U, ch::C, ch::S},  // 97 ⎕UCS
    {ch::quad, ch::F, ch::A, ch::P, ch::P, ch::E, ch::N, ch::D},  // 98 ⎕FAPPEND
    {ch::quad, ch::F, ch::C, ch::R, ch::E, ch::A, ch::T, ch::E},  // 99 ⎕FCREATE
    {ch::quad, ch::F, ch::C, ch::S, ch::I, ch::Z, ch::E},  // 100 ⎕FCSIZE
    {ch::quad, ch::F, ch::D, ch::E, ch::L, ch::E, ch::T, ch::E},  // 101 ⎕FDELETE
    {ch::quad, ch::F, ch::D, ch::R, ch::O, ch::P},  // 102 ⎕FDROP
    {ch::quad, ch::F, ch::D, ch::U, ch::P},  // 103 ⎕FDUP
    {ch::quad, ch::F, ch::E, ch::R, ch::A, ch::S, ch::E},  // 104 ⎕FERASE
    {ch::quad, ch::F, ch::E, ch::R, ch::R, ch::O, ch::R},  // 105 ⎕FERROR
    {ch::quad, ch::F, ch::H, ch::O, ch::L, ch::D},  // 106 ⎕FHOLD
    {ch::quad, ch::F, ch::L, ch::I, ch::B},  // 107 ⎕FLIB
    {ch::quad, ch::F, ch::N, ch::A, ch::M, ch::E, ch::S},  // 108 ⎕FNAMES
    {ch::quad, ch::F, ch::N, ch::U, ch::M, ch::S},  // 109 ⎕FNUMS
    {ch::quad, ch::F, ch::R, ch::D, ch::A, ch::C},  // 110 ⎕FRDAC
    {ch::quad, ch::F, ch::R, ch::D, ch::C, ch::I},  // 111 ⎕FRDCI
    {ch::quad, ch::F, ch::R, ch::D, ch::F, ch::I},  // 112 ⎕FRDFI
    {ch::quad, ch::F, ch::R, ch::E, ch::A, ch::D},  // 113 ⎕FREAD
    {ch::quad, ch::F, ch::R, ch::E, ch::N, ch::A, ch::M, ch::E},  // 114 ⎕FRENAME
    {ch::quad, ch::F, ch::R, ch::E, ch::P, ch::L, ch::A, ch::C, ch::E},  // 115 ⎕FREPLACE
    {ch::quad, ch::F, ch::R, ch::E, ch::S, ch::I, ch::Z, ch::E},  // 116 ⎕FRESIZE
    {ch::quad, ch::F, ch::S, ch::I, ch::Z, ch::E},  // 117 ⎕FSIZE
    {ch::quad, ch::F, ch::S, ch::T, ch::A, ch::C},  // 118 ⎕FSTAC
    {ch::quad, ch::F, ch::S, ch::T, ch::I, ch::E},  // 119 ⎕FSTIE
    {ch::quad, ch::F, ch::T, ch::I, ch::E},  // 120 ⎕FTIE
    {ch::quad, ch::F, ch::U, ch::N, ch::T, ch::I, ch::E},  // 121 ⎕FUNTIE
    {ch::quad, ch::F, ch::W, ch::R, ch::I, ch::T, ch::E},  // 122 ⎕FWRITE
    {ch::quad, ch::P, ch::F, ch::K, ch::E, ch::Y},  // 123 ⎕PFKEY
    {ch::quad, ch::T, ch::C, ch::H, ch::T},  // 124 ⎕TCHT
    {ch::quad, ch::S, ch::Q, ch::L},  // 125 ⎕SQL
    {ch::quad, ch::C, ch::H, ch::A, ch::R, ch::T},  // 126 ⎕CHART
    {ch::quad, ch::L, ch::I, ch::B},  // 127 ⎕LIB
    {ch::quad, ch::T, ch::R},  // 128 ⎕TR
    {ch::quad, ch::W, ch::S, ch::S, ch::I, ch::Z, ch::E},  // 129 ⎕WSSIZE
    {ch::quad, ch::S, ch::Y, ch::M, ch::B},  // 130 ⎕SYMB
    {ch::quad, ch::N, ch::E, ch::W},  // 131 ⎕NEW
    {ch::quad, ch::D, ch::E, ch::S, ch::C},  // 132 ⎕DESC
    {ch::quad, ch::I, ch::C},  // 133 ⎕IC
    {ch::quad, ch::T, ch::H, ch::I, ch::S},  // 134 ⎕THIS
    {ch::quad, ch::E, ch::X, ch::P, ch::O, ch::R, ch::T},  // 135 ⎕EXPORT
    {ch::quad, ch::I, ch::M, ch::P, ch::O, ch::R, ch::T},  // 136 ⎕IMPORT
    {ch::quad, ch::B, ch::A, ch::S, ch::E},  // 137 ⎕BASE
    {ch::quad, ch::C, ch::L, ch::A, ch::S, ch::S},  // 138 ⎕CLASS
    {ch::quad, ch::I, ch::N, ch::S, ch::T, ch::A, ch::N, ch::C, ch::E, ch::S},  // 139 ⎕INSTANCES
    {ch::quad, ch::D, ch::F},  // 140 ⎕DF
    {ch::quad, ch::S, ch::T, ch::A, ch::T, ch::E},  // 141 ⎕STATE
    {ch::quad, ch::N, ch::U, ch::L, ch::L},  // 142 ⎕NULL
    {ch::quad, ch::H, ch::A, ch::N, ch::D, ch::L, ch::E},  // 143 ⎕HANDLE
    {ch::quad, ch::O, ch::I, ch::D},  // 144 ⎕OID
    {ch::quad, ch::D, ch::S},  // 145 ⎕DS
    {ch::quad, ch::P, ch::A, ch::R, ch::E, ch::N, ch::T},  // 146 ⎕PARENT
    {ch::quad, ch::C, ch::H, ch::I, ch::L, ch::D, ch::R, ch::E, ch::N},  // 147 ⎕CHILDREN
    {ch::quad, ch::C, ch::L, ch::A, ch::S, ch::S, ch::E, ch::S},  // 148 ⎕CLASSES
    {ch::quad, ch::C, ch::L, ch::A, ch::S, ch::S, ch::N, ch::A, ch::M, ch::E},  // 149 ⎕CLASSNAME
    {ch::quad, ch::C, ch::L, ch::A, ch::S, ch::S, ch::R, ch::E, ch::F},  // 150 ⎕CLASSREF
    {ch::quad, ch::R, ch::E, ch::P, ch::A, ch::R, ch::E, ch::N, ch::T},  // 151 ⎕REPARENT
    {ch::quad, ch::R, ch::E, ch::C, ch::L, ch::A, ch::S, ch::S},  // 152 ⎕RECLASS
    {ch::quad, ch::M, ch::E, ch::M, ch::B, ch::E, ch::R, ch::S},  // 153 ⎕MEMBERS
    {ch::quad, ch::S, ch::E, ch::T, ch::U, ch::P},  // 154 ⎕SETUP
    {ch::quad, ch::E, ch::V, ch::A, ch::L},  // 155 ⎕EVAL
    {ch::quad, ch::C, ch::L, ch::O, ch::N, ch::E},  // 156 ⎕CLONE
    {ch::quad, ch::C, ch::A, ch::L, ch::L},  // 157 ⎕CALL
    {ch::quad, ch::R, ch::E, ch::F},  // 158 ⎕REF
    {ch::quad, ch::V, ch::A, ch::L},  // 159 ⎕VAL
    {ch::quad, ch::G, ch::E, ch::T, ch::C, ch::L, ch::A, ch::S, ch::S},  // 160 ⎕GETCLASS
    {ch::quad, ch::E, ch::V, ch::A},  // 161 ⎕EVA
    {ch::quad, ch::E, ch::V, ch::N},  // 162 ⎕EVN
    {ch::quad, ch::E, ch::V, ch::T},  // 163 ⎕EVT
};

// Indexed like old_sftab, twelve to a line, with the index of the first one at the end of the
// line. An entry is 0 exactly where old_niladic has a code other than 0x1200, and the other
// entries are all odd. ⎕TIME at index 62, for instance, has flag 0 and niladic code 0xD25, while
// its neighbour ⎕TF at 61 has flag 1 and 0x1200 there.
constexpr uint16_t old_sfflags[164] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 12
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03,  // 24
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x0B, 0x01, 0x01,  // 36
    0x01, 0x01, 0x01, 0x0B, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,  // 48
    0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01,  // 60
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x09, 0x00, 0x00, 0x01,  // 72
    0x05, 0x00, 0x0B, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 84
    0x00, 0x01, 0x15, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01,  // 96
    0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x01, 0x01, 0x01, 0x01,  // 108
    0x01, 0x01, 0x15, 0x01, 0x00, 0x03, 0x07, 0x01, 0x01, 0x00, 0x00, 0x0B,  // 120
    0x01, 0x01, 0x00, 0x07, 0x03, 0x00, 0x09, 0x09, 0x01, 0x01, 0x00, 0x00,  // 132
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x19, 0x00, 0x03, 0x01,  // 144
    0x01, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 156
};

// 0x1200 stands at the names that have a niladic code, and 0x1204 at the names that are functions
// but have no form with one argument. Neither leads to a real handler: their rows raise the errors
// listed in old_answers_any. ⎕TF at index 61 is such a case, with 0x1204 here and 0xD02 in
// old_dyadic.
constexpr uint32_t old_monadic[164] = {
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 0
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 8
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 16
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0xD34, 0xD35,  // 24
    0xD36, 0x1204, 0xD37, 0xD38, 0xD39, 0xD3A, 0xD3B, 0xD3C,  // 32
    0xD3D, 0xD3E, 0xD3F, 0xD40, 0xD41, 0xD42, 0x121B, 0xD43,  // 40
    0xD44, 0xD45, 0xD46, 0xD47, 0x1204, 0x1204, 0xD48, 0xD49,  // 48
    0x1204, 0x1010, 0x121D, 0xD4A, 0x1204, 0x1204, 0x1200, 0xD4B,  // 56
    0x1204, 0x1204, 0x709, 0x1200, 0x70C, 0x1200, 0x1200, 0x70B,  // 64
    0x1204, 0x1204, 0x1204, 0x70D, 0x1204, 0x70E, 0x1204, 0xD4C,  // 72
    0xD4D, 0x1200, 0x1200, 0xD4E, 0x70A, 0x1200, 0xD4F, 0xD50,  // 80
    0xD51, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 88
    0x1200, 0xD52, 0x1204, 0x1204, 0xB0E, 0xB0F, 0xB10, 0x1204,  // 96
    0xB11, 0x1200, 0xB12, 0xB13, 0x1200, 0x1200, 0xB14, 0xB15,  // 104
    0xB16, 0xB17, 0x1204, 0x1204, 0x1204, 0xB18, 0x1204, 0x1204,  // 112
    0x1204, 0xB19, 0x1204, 0xD53, 0x1200, 0xD54, 0xD55, 0xD56,  // 120
    0x1204, 0x1200, 0x1200, 0xD72, 0xD88, 0x1204, 0x1200, 0x1204,  // 128
    0xD77, 0x1200, 0xD84, 0xD85, 0xD86, 0xD87, 0x1200, 0x1200,  // 136
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1204,  // 144
    0x1204, 0x1200, 0x1204, 0x1204, 0xD92, 0x1204, 0x1200, 0x1200,  // 152
    0xD9C, 0x1200, 0x1200, 0x1200,  // 160
};

// Follows the pattern of old_monadic with one exception: ⎕DESC at index 132 is a function without
// a dyadic form, yet has 0x1200 and not 0x1204, so it raises the nonce error where others raise
// the valence error. A code need not belong to a single name either: ⎕OV at 33 and ⎕1421 at 51
// both have 0xD66, and one handler row serves the two.
constexpr uint32_t old_dyadic[164] = {
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 0
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 8
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 16
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1204, 0x1204,  // 24
    0xD58, 0xD66, 0x1204, 0xD59, 0x1204, 0xD65, 0xD5B, 0xD5C,  // 32
    0xD5E, 0x1204, 0xD5F, 0x1204, 0xD78, 0xD5D, 0x121C, 0xD57,  // 40
    0x1204, 0xD64, 0x1204, 0xD66, 0xC03, 0xD60, 0x1204, 0xD61,  // 48
    0x100F, 0x1204, 0x121E, 0x1204, 0xD5A, 0xD02, 0x1200, 0xD62,  // 56
    0x700, 0x701, 0x702, 0x1200, 0x1204, 0x1200, 0x1200, 0x1204,  // 64
    0x703, 0x704, 0x705, 0x1204, 0x706, 0x1204, 0x708, 0xD67,  // 72
    0xD63, 0x1200, 0x1200, 0xD6D, 0x707, 0x1200, 0x1204, 0x1204,  // 80
    0x1204, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 88
    0x1200, 0x1204, 0xB04, 0xB09, 0x1204, 0x1204, 0x1204, 0xB0D,  // 96
    0xB0C, 0x1200, 0x1204, 0x1204, 0x1200, 0x1200, 0x1204, 0x1204,  // 104
    0x1204, 0x1204, 0xB06, 0xB05, 0xB07, 0x1204, 0xB08, 0xB0B,  // 112
    0xB0A, 0x1204, 0xB03, 0xD68, 0x1200, 0xD69, 0xD6A, 0xD6B,  // 120
    0xD6C, 0x1200, 0x1200, 0xD73, 0x1200, 0xD74, 0x1200, 0xD76,  // 128
    0x1204, 0x1200, 0x1204, 0xD89, 0x1204, 0x1204, 0x1200, 0x1200,  // 136
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0xD8F,  // 144
    0xD90, 0x1200, 0xD94, 0xD93, 0x1204, 0xD95, 0x1200, 0x1200,  // 152
    0xD98, 0x1200, 0x1200, 0x1200,  // 160
};

// Names that are functions have 0x1200 here. The code 0x1204 does not occur in this table, yet
// same_codes() still expects a niladic row for it, since old_answers_any applies to all three
// valences. ⎕SI at index 25 has 0x500, the one niladic code that is routed through a pointer.
constexpr uint32_t old_niladic[164] = {
    0xD08, 0xD09, 0xD0A, 0xD0B, 0xD0C, 0xD0D, 0xD0E, 0xD0F,  // 0
    0xD10, 0xD11, 0xD12, 0xD13, 0xD14, 0xD15, 0xD16, 0xD17,  // 8
    0xD18, 0xD19, 0xD1A, 0xD1B, 0xD1C, 0xD1D, 0xD1E, 0xD1F,  // 16
    0xD20, 0x500, 0xD21, 0xD22, 0xD23, 0xD24, 0x1200, 0x1200,  // 24
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 32
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 40
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 48
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0xD25, 0x1200,  // 56
    0x1200, 0x1200, 0x1200, 0x711, 0x1200, 0x70F, 0x710, 0x1200,  // 64
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 72
    0x1200, 0xD26, 0xD27, 0x1200, 0x1200, 0xD28, 0x1200, 0x1200,  // 80
    0x1200, 0xD29, 0xD2A, 0xD2B, 0xD2C, 0xD2D, 0xD2E, 0xD2F,  // 88
    0xD30, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 96
    0x1200, 0xB26, 0x1200, 0x1200, 0xD70, 0xD71, 0x1200, 0x1200,  // 104
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200,  // 112
    0x1200, 0x1200, 0x1200, 0x1200, 0xD31, 0x1200, 0x1200, 0x1200,  // 120
    0x1200, 0xD32, 0xD33, 0x1200, 0x1200, 0x1200, 0xD75, 0x1200,  // 128
    0x1200, 0xD79, 0x1200, 0x1200, 0x1200, 0x1200, 0xD80, 0xD81,  // 136
    0xD82, 0xD83, 0xD8A, 0xD8B, 0xD8C, 0xD8D, 0xD8E, 0x1200,  // 144
    0x1200, 0xD91, 0x1200, 0x1200, 0x1200, 0x1200, 0xD96, 0xD97,  // 152
    0x1200, 0xD99, 0xD9A, 0xD9B,  // 160
};

// The monadic rows served by a function of the system-function layer.
const old_fn_row<sf_monadic_handler> old_monadic_functions[] = {
    {0xD36, sfcr_monadic}, {0xD39, sfnc_monadic}, {0xD3A, sfnl_monadic}, {0xD43, sfbox_monadic},
    {0xD4A, sfaf_monadic}, {0xD50, sfvi_monadic}, {0xD51, sffi_monadic}, {0xD52, sfucs_monadic},
    {0xD3B, sfst_monadic}, {0xD3C, sftrace_monadic}, {0xD44, sferx_monadic}, {0xD45, qdbr_monadic},
    {0xD46, sfmount_monadic}, {0xD56, sflib_monadic}, {0x70E, sfnuntie_monadic},
    {0x70B, sfnread_monadic}, {0x709, sfnerase_monadic}, {0x70D, sfnsize_monadic},
    {0x70C, sfnlock_monadic}, {0x70A, sfntype_monadic}, {0xB0E, sffcsize}, {0xB0F, sffdelete},
    {0xB10, sffdrop}, {0xB11, sfferase_monadic}, {0xB12, sffhold}, {0xB13, sfflib},
    {0xB14, sffrdac}, {0xB15, sffrdci}, {0xB16, sffrdfi}, {0xB17, sffread}, {0xB18, sffsize},
    {0xB19, sffuntie}, {0xD41, qss_monadic}, {0xD3D, qsvo_monadic}, {0xD3E, qsvr_monadic},
    {0xD3F, qsvc_monadic}, {0xD40, qsvq_monadic}, {0xD4B, sfhost_monadic}, {0xD49, sfedit_monadic},
    {0xD4F, sfdisplay_monadic}, {0xD53, sfpfkeys_monadic}, {0xD54, sfsql_monadic},
    {0xD55, sfchart_monadic}, {0xD35, sfdl_monadic}, {0xD34, sfhc_monadic}, {0xD48, qcc_monadic},
    {0xD77, sfimport_monadic}, {0xD4C, sfwi_monadic},
};
// The monadic rows served by a function a layer above fills in.
const old_via_row<sf_monadic_handler> old_monadic_vias[] = {
    {0x1010, &sf_evaluator.quadec_monadic},
    {0x121B, &sf_evaluator.qers_monadic},
    {0x121D, &sf_evaluator.quades_monadic},
    {0xD72, &sf_evaluator.quadnew_monadic},
    {0xD38, &sf_definition.quadfx_monadic},
    {0xD37, &sf_definition.quadex_monadic},
    {0xD47, &sf_definition.q1421_monadic},
    {0xD4D, &sf_host_links.quadwe_monadic},
    {0xD4E, &sf_host_links.quadna_monadic},
};
// The dyadic rows served by a function of the system-function layer.
const old_fn_row<sf_dyadic_handler> old_dyadic_functions[] = {
    {0xC03, qfmt_dyadic}, {0xD58, sfcr_dyadic}, {0xD65, sfnl_dyadic}, {0xD57, sfbox_dyadic},
    {0xD5A, sfat_dyadic}, {0xD5B, sfst_dyadic}, {0xD5C, sftrace_dyadic}, {0xD64, qdbr_dyadic},
    {0xD6B, sflib_dyadic}, {0xD5D, sfdr_dyadic}, {0x701, sfncreate_dyadic}, {0x706, sfntie_dyadic},
    {0x708, sfnwrite_dyadic}, {0x704, sfnreplace_dyadic}, {0x700, sfnappend_dyadic},
    {0x702, sfnerase_dyadic}, {0x703, sfnrename_dyadic}, {0x705, sfnresize_dyadic},
    {0x707, sfntype_dyadic}, {0xB03, sffwrite}, {0xB04, sffappend}, {0xB05, sffreplace},
    {0xB06, sffrename}, {0xB07, sffresize}, {0xB08, sffstac}, {0xB09, sffcreate}, {0xB0A, sfftie},
    {0xB0B, sffstie}, {0xB0C, sfferase_dyadic}, {0xB0D, sffdup}, {0xD78, qss_dyadic},
    {0xD5E, qsvo_dyadic}, {0xD5F, qsvc_dyadic}, {0xD62, sfhost_dyadic}, {0xD61, sfedit_dyadic},
    {0xD68, sfpfkeys_dyadic}, {0xD69, sfsql_dyadic}, {0xD6A, sfchart_dyadic}, {0xD6C, sftr_dyadic},
    {0xD60, qconf_dyadic}, {0xD76, sfexport_dyadic}, {0xD67, sfwi_dyadic},
};
// The dyadic rows served by a function a layer above fills in.
const old_via_row<sf_dyadic_handler> old_dyadic_vias[] = {
    {0x100F, &sf_evaluator.quadea_dyadic},
    {0x121C, &sf_evaluator.qers_dyadic},
    {0x121E, &sf_evaluator.quades_dyadic},
    {0xD73, &sf_evaluator.quadnew_dyadic},
    {0xD02, &sf_evaluator.quadtf_dyadic},
    {0xD59, &sf_definition.quadfx_dyadic},
    {0xD66, &sf_definition.quadov_dyadic},
    {0xD63, &sf_host_links.quadwe_dyadic},
    {0xD6D, &sf_host_links.quadna_dyadic},
};
// The niladic rows served by a function of the system-function layer.
const old_fn_row<sf_niladic_handler> old_niladic_functions[] = {
    {0xD08, sflc}, {0xD09, sfts}, {0xD0A, sfai}, {0xD0B, sful}, {0xD0C, sfid}, {0xD0D, sfwa},
    {0xD0E, sfav}, {0xD0F, sftt}, {0xD10, sfa}, {0xD11, sfau}, {0xD12, sfb}, {0xD13, sfbu},
    {0xD14, sf_c}, {0xD15, sfd}, {0xD16, sfi}, {0xD17, sfiu}, {0xD18, sfl}, {0xD19, sfr},
    {0xD1A, sft}, {0xD1B, sfler}, {0xD1C, sfcl}, {0xD1D, sfn}, {0xD1E, sfyu}, {0xD1F, sfw},
    {0xD20, sfm}, {0xD21, sferm}, {0xD22, sfet}, {0xD23, sftc}, {0xD29, sftcbel}, {0xD2A, sftcbs},
    {0xD2B, sftcdel}, {0xD2C, sftcesc}, {0xD2D, sftcff}, {0xD2E, sftclf}, {0xD2F, sftcnl},
    {0xD30, sftcnul}, {0xD31, sftcht}, {0xD32, sfwssize}, {0xD33, sfsymb}, {0xD24, sfem},
    {0xD25, sftime}, {0x710, sfnnums}, {0x70F, sfnnames}, {0x711, sfnerror}, {0xB26, sfferror},
    {0xD70, sffnames}, {0xD71, sffnums}, {0xD26, sfev},
};
// The niladic rows served by a function a layer above fills in.
const old_via_row<sf_niladic_handler> old_niladic_vias[] = {
    {0x500, &sf_quad_si},
};
// The codes entered from above.
constexpr uint32_t old_monadic_entered[] = {0xD84, 0xD86, 0xD87, 0xD92, 0xD85, 0xD9C};
// The order matters: EnteredCodesKeepTheirNumbers compares this list position by position with its
// own list of constants, so a code added here needs its constant at the same place there. The
// codes also stand in old_dyadic, but same_codes() fails if one of them has a handler row.
constexpr uint32_t old_dyadic_entered[] = {0xD93, 0xD94, 0xD95, 0xD89, 0xD98, 0xD8F, 0xD90, 0xD74};
// Kept in step with the niladic constants in the same way: 0xD9A comes first here because
// evn_niladic comes first there. These are 17 of the 68 codes other than 0x1200 in old_niladic.
constexpr uint32_t old_niladic_entered[] = {0xD9A, 0xD9B, 0xD28, 0xD99, 0xD27, 0xD75, 0xD80, 0xD8C, 0xD79, 0xD8A, 0xD81, 0xD82, 0xD8B, 0xD83, 0xD8D, 0xD8E, 0xD91};

// The codes the dispatch answered itself, and the error of each.
struct old_answer {
  // Looked up in the rows of the valence whose list it stands in, or in the rows of all three for
  // old_answers_any.
  uint32_t code;
  // Has the same width as the result of error_of(), with which it is compared. That function gives
  // 0 when nothing was raised, so an entry here has to be a real error code.
  uint16_t error;
};
// Both codes must have a row in each of the three valences, even where the code table never uses
// them.
constexpr old_answer old_answers_any[] = {{0x1200, err::nonce}, {0x1204, err::valence}};
// 0xD88 is the monadic code of ⎕DESC, at index 132.
constexpr old_answer old_monadic_answers[] = {{0xD88, err::domain}};
// 0xD96 and 0xD97 are the niladic codes of ⎕REF and ⎕VAL, at 158 and 159. Both names have 0x1200
// for one and for two arguments, so every use of them ends in an error: syntax without arguments,
// nonce with them.
constexpr old_answer old_niladic_answers[] = {{0xD96, err::syntax}, {0xD97, err::syntax}};
// Monadic ⎕DR, answered by the dispatch itself.
constexpr uint32_t old_dr_monadic = 0xD42;

// --- The comparison ------------------------------------------------------------------

TEST(SystemNameTables, EqualTheOldTablesEntryForEntry) {
  // This has to stop the test on failure, because the loop below runs to sf::count and would read
  // past the 164 recorded entries if the generated tables had grown.
  ASSERT_EQ(sf::count, std::size(old_sfflags));
  for (uint32_t i = 0; i < sf::count; ++i) {
    // The whole width of a name is compared, including the zero bytes that fill a short recorded
    // name. Thus ⎕A differs from ⎕AI, and leftover bytes behind a name count as a difference too.
    EXPECT_EQ(std::memcmp(sftab[i], old_sftab[i], sf::name_size), 0) << i;
    EXPECT_EQ(sfflags[i], old_sfflags[i]) << i;
    EXPECT_EQ(sftab_monadic[i], old_monadic[i]) << i;
    EXPECT_EQ(sftab_dyadic[i], old_dyadic[i]) << i;
    EXPECT_EQ(sftab_niladic[i], old_niladic[i]) << i;
  }
}

// Gives the row with this code, or null when there is none; same_codes() relies on the null for
// the entered codes. The scan goes on after a hit, so that a code listed twice is reported instead
// of hidden by its first row. In that case the last match is returned.
template <typename Fn>
const sf_handler_row<Fn>* row_of(std::span<const sf_handler_row<Fn>> rows, uint32_t code) {
  const sf_handler_row<Fn>* found = nullptr;
  for (const auto& r : rows)
    if (r.code == code) {
      // The first match finds null here; a second one finds the earlier row and fails, with the
      // code printed in hexadecimal.
      EXPECT_EQ(found, nullptr) << std::hex << code << " twice";
      found = &r;
    }
  return found;
}

// The generated rows of one valence: a row for each old function row with
// that function, a row for each old routed row, a row for each answer; no
// row for a code entered from above and no row besides.
template <typename Fn, typename Functions, typename Vias, typename Answers>
void same_codes(std::span<const sf_handler_row<Fn>> rows, const Functions& functions, const Vias& vias,
                const Answers& answers, std::span<const uint32_t> entered, std::set<uint32_t> also) {
  // Collects each code that must have a row. It starts with the codes for which only the presence
  // of a row is checked here, such as 0xD42 for monadic ⎕DR.
  std::set<uint32_t> old(also);
  for (const auto& f : functions) {
    old.insert(f.code);
    const auto* r = row_of<Fn>(rows, f.code);
    // A failure leaves this helper only: the remaining checks of this valence are skipped, while
    // the calling test goes on with the next valence.
    ASSERT_NE(r, nullptr) << std::hex << f.code;
    EXPECT_EQ(r->fn, f.fn) << std::hex << f.code;
  }
  // Routed rows and answers add just their codes. What their functions do is shown by calling
  // them, in routes() and in the last test.
  for (const auto& v : vias) old.insert(v.code);
  for (const auto& a : answers) old.insert(a.code);
  for (const auto& a : old_answers_any) old.insert(a.code);
  // An entered code has a number in the code table but must not be found here. Since it is not put
  // into the expected set either, the comparison of the sets below would fail on it as well.
  for (uint32_t e : entered) EXPECT_EQ(row_of<Fn>(rows, e), nullptr) << std::hex << e;
  std::set<uint32_t> now;
  for (const auto& r : rows) now.insert(r.code);
  // Equal sets mean that no expected code lacks a row and that no row has an unexpected code.
  EXPECT_EQ(now, old);
  // A set swallows repeats, so a code with two rows would pass the line above. The plain count
  // catches it: with 0x1200 listed twice, there would be one row more than there are codes.
  EXPECT_EQ(rows.size(), old.size());
}

TEST(SystemNameTables, HandlerRowsEqualTheOldRows) {
  // 0xD42 is passed separately because its row computes a result, unlike the answers, and has no
  // recorded function to compare. The last test calls it.
  same_codes(sf_monadic_rows(), old_monadic_functions, old_monadic_vias, old_monadic_answers,
             old_monadic_entered, {old_dr_monadic});
  // The dyadic valence has no answers beyond the two shared ones, hence the empty span; it is
  // typed because the helper reads the code of each element.
  same_codes(sf_dyadic_rows(), old_dyadic_functions, old_dyadic_vias, std::span<const old_answer>{},
             old_dyadic_entered, {});
  // The numbers add up to 53 expected rows: 48 with a direct function, 1 routed, 2 answers of this
  // valence and the 2 shared ones.
  same_codes(sf_niladic_rows(), old_niladic_functions, old_niladic_vias, old_niladic_answers,
             old_niladic_entered, {});
}

// A routed row calls the field it was routed through and no other.
int called = 0;
// The right marker leaves 1 in `called` and the wrong one -1, so a 0 after a call means that the
// row reached neither.
void right_monadic(uint32_t, ws*) { called = 1; }
void wrong_monadic(uint32_t, ws*) { called = -1; }
void right_dyadic(uint32_t, uint32_t, ws*) { called = 1; }
void wrong_dyadic(uint32_t, uint32_t, ws*) { called = -1; }
void right_niladic(ws*) { called = 1; }
void wrong_niladic(ws*) { called = -1; }

// Takes the routed codes one at a time: sets the fields of the whole list to `wrong`, then the
// field under test to `right`, and calls the row found for the code. Only a row that reads its own
// field at the time of the call leaves 1 behind. A row that reads another field of the list leaves
// -1, and one that kept an earlier copy of the pointer does not reach `right` at all.
template <typename Fn, typename Vias, typename Call>
void routes(std::span<const sf_handler_row<Fn>> rows, const Vias& vias, Fn right, Fn wrong, Call call) {
  for (const auto& v : vias) {
    std::vector<Fn> saved;
    // The comma keeps both actions in the loop body, and their order matters: the old pointer is
    // stored before it is overwritten. The stored pointers line up with `vias`, which the
    // restoring loop below needs.
    for (const auto& o : vias) saved.push_back(*o.target), *o.target = wrong;
    *v.target = right;
    // Cleared for each code, since the 1 left by the previous one would otherwise let a row pass
    // that calls nothing.
    called = 0;
    const auto* r = row_of<Fn>(rows, v.code);
    ASSERT_NE(r, nullptr) << std::hex << v.code;
    call(r->fn);
    EXPECT_EQ(called, 1) << std::hex << v.code;
    // The fields outlive this test, so they get their former functions back before the next code
    // is tried and before other tests use them.
    for (size_t i = 0; i < saved.size(); ++i) *vias[i].target = saved[i];
  }
}

TEST(SystemNameTables, RoutedRowsCallTheirField) {
  // The lambda hides how many arguments a handler of this valence takes, so that routes() can
  // serve all three. The markers ignore their arguments, which is why zeros and a null workspace
  // will do.
  routes(sf_monadic_rows(), old_monadic_vias, &right_monadic, &wrong_monadic,
         [](sf_monadic_handler fn) { fn(0, nullptr); });
  routes(sf_dyadic_rows(), old_dyadic_vias, &right_dyadic, &wrong_dyadic,
         [](sf_dyadic_handler fn) { fn(0, 0, nullptr); });
  // There is a single niladic field, the one for ⎕SI, so `right` replaces `wrong` at once. The
  // check can therefore tell only a call that arrives from one that does not.
  routes(sf_niladic_rows(), old_niladic_vias, &right_niladic, &wrong_niladic, [](sf_niladic_handler fn) { fn(nullptr); });
}

// The codes the layers above enter are those they entered.
TEST(SystemNameTables, EnteredCodesKeepTheirNumbers) {
  // Listed in the order of old_monadic_entered, not by number: instances_monadic comes fifth
  // because 0xD85 does.
  const uint32_t monadic[] = {sfh::class_monadic, sfh::df_monadic, sfh::state_monadic,
                              sfh::clone_monadic, sfh::instances_monadic, sfh::getclass_monadic};
  const uint32_t dyadic[] = {sfh::eval_dyadic, sfh::setup_dyadic, sfh::call_dyadic, sfh::instances_dyadic,
                             sfh::getclass_dyadic, sfh::reparent_dyadic, sfh::reclass_dyadic, sfh::ic_dyadic};
  const uint32_t niladic[] = {sfh::evn_niladic, sfh::evt_niladic, sfh::warg_niladic, sfh::eva_niladic,
                              sfh::wself_niladic, sfh::this_niladic, sfh::null_niladic, sfh::classes_niladic,
                              sfh::base_niladic, sfh::parent_niladic, sfh::handle_niladic, sfh::oid_niladic,
                              sfh::children_niladic, sfh::ds_niladic, sfh::classname_niladic,
                              sfh::classref_niladic, sfh::members_niladic};
  // With both ends given, the comparison also fails when the lists differ in length, so a constant
  // missing on either side shows up. It yields one yes or no and does not print which code
  // differs.
  EXPECT_TRUE(std::equal(std::begin(monadic), std::end(monadic), std::begin(old_monadic_entered),
                         std::end(old_monadic_entered)));
  EXPECT_TRUE(std::equal(std::begin(dyadic), std::end(dyadic), std::begin(old_dyadic_entered),
                         std::end(old_dyadic_entered)));
  EXPECT_TRUE(std::equal(std::begin(niladic), std::end(niladic), std::begin(old_niladic_entered),
                         std::end(old_niladic_entered)));
}

// Calls handler rows directly in a freshly cleared workspace and turns an error they raise into a
// number that can be compared with the recorded one.
struct Answers : ::testing::Test {
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }
  // Runs f and gives the code of the apl_error it throws, or 0 when f returns normally, so a row
  // that raises nothing shows up as a mismatch. An exception of another type is not caught here
  // and fails the test.
  template <typename F>
  uint16_t error_of(F f) {
    try {
      f();
    } catch (const apl_error& e) {
      return static_cast<uint16_t>(e.code);
    }
    return 0;
  }
};

TEST_F(Answers, AnsweredRowsRaiseTheOldErrors) {
  for (const old_answer& a : old_answers_any) {
    // Zeros take the place of the argument blocks, because these rows are expected to raise their
    // error without an argument being there. The same code is tried with one argument, with two
    // and with none.
    EXPECT_EQ(error_of([&] { row_of(sf_monadic_rows(), a.code)->fn(0, w); }), a.error) << std::hex << a.code;
    EXPECT_EQ(error_of([&] { row_of(sf_dyadic_rows(), a.code)->fn(0, 0, w); }), a.error) << std::hex << a.code;
    EXPECT_EQ(error_of([&] { row_of(sf_niladic_rows(), a.code)->fn(w); }), a.error) << std::hex << a.code;
  }
  // The codes left belong to one valence each, so they are looked up in the rows of that valence
  // alone.
  for (const old_answer& a : old_monadic_answers)
    EXPECT_EQ(error_of([&] { row_of(sf_monadic_rows(), a.code)->fn(0, w); }), a.error) << std::hex << a.code;
  for (const old_answer& a : old_niladic_answers)
    EXPECT_EQ(error_of([&] { row_of(sf_niladic_rows(), a.code)->fn(w); }), a.error) << std::hex << a.code;
  // Monadic ⎕DR: the type's small code, 7 for an object reference.
  const auto* dr = row_of(sf_monadic_rows(), old_dr_monadic);
  ASSERT_NE(dr, nullptr);
  // Three types with the code expected for each: 2 for integers, 4 for characters and 7 for object
  // references. The block is made anew for each type.
  for (auto [type, code] : {std::pair{ty::integer, 2}, {ty::character, 4}, {ty::object_ref, 7}}) {
    // The argument is a scalar whose element is never written, since the expected result depends
    // on the type alone.
    const uint32_t b = getspc(16, w);
    set_arr_header(w, b, type, 0);
    const uint32_t sp = w->sp;
    dr->fn(b, w);
    // The stack grows downwards, so one pushed entry of six bytes lowers the pointer by 6. The
    // test must stop here otherwise, because the next lines read that entry.
    ASSERT_EQ(w->sp, sp - 6);
    // The entry's value word follows its first two bytes and gives the block of the result.
    const uint32_t r = rd32(w->at(w->sp + 2));
    EXPECT_EQ(static_cast<int32_t>(rd32(w->at(arr_data(w, r)))), code) << int{type};
    // The entry is dropped before the blocks go to mgarb, so that the stack does not refer to a
    // block already handed over. This also brings the stack pointer back to where the next type
    // starts.
    w->sp = sp;
    mgarb(r, w);
    mgarb(b, w);
  }
}

}  // namespace
}  // namespace kova
