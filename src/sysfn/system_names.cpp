// The system-name table.
#include "sysfn/system_names.h"

#include <algorithm>
#include <cstring>

#include "host/charset_codes.h"

namespace kova {

namespace {
constexpr uint8_t case_bit = 0x80;
}  // namespace

const uint8_t sftab[sf::count][sf::name_size] = {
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

const uint16_t sfflags[sf::count] = {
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

const uint32_t sftab_monadic[sf::count] = {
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

const uint32_t sftab_dyadic[sf::count] = {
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

const uint32_t sftab_niladic[sf::count] = {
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

int find_system_name(const uint8_t* name, uint32_t length) {
  if (length == 0 || length > sf::name_size) return -1;
  uint8_t key[sf::name_size] = {};
  std::memcpy(key, name, length);
  const bool small_a_name = length == 2 && key[0] == ch::quad && key[1] == ch::a;
  if (!small_a_name)
    for (uint8_t& c : key) c &= static_cast<uint8_t>(~case_bit);
  for (uint32_t i = 0; i < sf::count; ++i)
    if (std::equal(key, key + sf::name_size, sftab[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace kova
