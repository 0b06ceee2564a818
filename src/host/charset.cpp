// Character translation tables and the conversions over them.
#include "host/charset.h"

#include <algorithm>
#include <array>

namespace kova {

// Internal code to code point (0: no character), 16 codes a row.
constexpr uint16_t unicode_table[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x2350, 0x0008, 0x2357, 0x000A, 0x2347, 0x2348, 0x000D, 0x2371, 0x2372,  // 0-15
    0x2352, 0x234B, 0x233D, 0x2349, 0x2296, 0x235F, 0x2336, 0x236B, 0x234E, 0x2355, 0x2340, 0x233F, 0x235D, 0x235E, 0x0021, 0x2339,  // 16-31
    0x0020, 0x00A8, 0x0029, 0x003C, 0x2264, 0x003D, 0x003E, 0x005D, 0x2228, 0x005E, 0x2260, 0x00F7, 0x002C, 0x002B, 0x002E, 0x002F,  // 32-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x0028, 0x005B, 0x003B, 0x00D7, 0x003A, 0x005C,  // 48-63
    0x00AF, 0x237A, 0x22A5, 0x2229, 0x230A, 0x220A, 0x005F, 0x2207, 0x007B, 0x2373, 0x2218, 0x0027, 0x2395, 0x007C, 0x22A4, 0x25CB,  // 64-79
    0x002A, 0x003F, 0x2374, 0x2308, 0x007E, 0x2193, 0x222A, 0x2375, 0x2283, 0x2191, 0x2282, 0x2190, 0x22A2, 0x2192, 0x2265, 0x002D,  // 80-95
    0x22C4, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 96-111
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x2206, 0x22A3, 0x236A, 0x0024, 0x007D,  // 112-127
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 128-143
    0x250C, 0x2510, 0x2514, 0x2518, 0x2500, 0x2502, 0x253C, 0x251C, 0x2524, 0x2534, 0x252C, 0x001B, 0x001C, 0x00CD, 0x001E, 0x001F,  // 144-159
    0x0022, 0x0023, 0x0025, 0x0026, 0x0040, 0x00A3, 0x0060, 0x2261, 0x2262, 0x2377, 0x2378, 0x233B, 0x2342, 0x2364, 0x2365, 0x2337,  // 160-175
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 176-191
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 192-207
    0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x00C6, 0x00E6, 0x236C, 0x00D8, 0x00F8, 0x00BF, 0x00A1, 0x00DF, 0x00FF, 0x0000, 0x0000,  // 208-223
    0x0000, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 224-239
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x2359, 0x00C8, 0x20AC, 0x0000, 0x007F,  // 240-255
};

// Mac layout: internal code to font byte, then font byte to internal code.
constexpr uint8_t mac_internal_to_font[256] = {
      0,   0,   0,   0,   0,   0,   0, 164,  28, 165,  10, 166, 229,  13, 168, 169,  // 0-15
    170, 171, 188, 224, 225, 176, 177, 180, 181, 182, 183, 184, 185, 186,  33, 187,  // 16-31
     32, 172,  41,  60, 178,  61,  62,  93, 237,  94, 173, 214,  44,  43,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  40,  91,  59, 226,  58,  92,  // 48-63
    208, 227, 194, 195, 196, 197,  95, 199, 123, 200, 161,  39, 201, 124, 240, 220,  // 64-79
     42,  63, 221, 222, 126, 162, 223, 228, 209, 160, 210, 211, 212, 213, 179,  45,  // 80-95
    215,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  // 96-111
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90, 198, 230, 217,  36, 125,  // 112-127
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 128-143
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  27,   0,   0,   0,   0,  // 144-159
     34,  35,  37,  38,  64, 163,  96, 231, 232, 233, 234, 235, 236, 189, 238, 239,  // 160-175
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 176-191
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 192-207
    203, 204, 205, 206, 207, 174, 190, 241, 175, 191, 192, 193, 167, 216,   0,   0,  // 208-223
      0,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 224-239
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 218,   0, 219,   0, 255,  // 240-255
};

// This is not an exact inverse of the table before it, so a round trip can change a code. Internal
// codes 0 to 6 all go to font byte 0, which reads back as 0, and font bytes 243 and 244 both read
// as 117, whose own font byte is 85. A change to one table of a pair usually needs the matching
// change in the other.
constexpr uint8_t mac_font_to_internal[256] = {
      0, 129, 130, 131, 132, 133, 134, 135,   8, 137,  10, 139, 140,  13, 142, 143,  // 0-15
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 155, 136, 157,   0, 138,  // 16-31
     32,  30, 160, 161, 126, 162, 163,  75,  58,  34,  80,  45,  44,  95,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  62,  60,  35,  37,  38,  81,  // 48-63
    164,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 64-79
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,  59,  63,  39,  41,  70,  // 80-95
    166, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 96-111
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250,  72,  77, 127,  84, 255,  // 112-127
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,  // 128-143
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 144-159
     89,  74,  85, 165,   7,   9,  11, 220,  14,  15,  16,  17,  33,  42, 213, 216,  // 160-175
     21,  22,  36,  94,  23,  24,  25,  26,  27,  28,  29,  31,  18, 173, 214, 217,  // 176-191
    218, 219,  66,  67,  68,  69, 123,  71,  73,  76, 149, 208, 209, 210, 211, 212,  // 192-207
     64,  88,  90,  91,  92,  93,  43,  96, 221, 125, 251, 253,  79,  82,  83,  86,  // 208-223
     19,  20,  61,  65,  87,  12, 124, 167, 168, 169, 170, 171, 172,  40, 174, 175,  // 224-239
     78, 215,   0, 117, 117,   0,   0,   0,   0,   0,   0,   0,   0,   0, 254, 255,  // 240-255
};

// Windows layout.
constexpr uint8_t win_internal_to_font[256] = {
     32,  32,  32,  32,  32,  32,  32, 210,   8, 211,   1, 212, 213,  10, 139, 138,  // 0-15
    148, 147, 178, 179, 180, 181, 167, 144, 150, 149, 153, 154, 169, 141,  33, 142,  // 16-31
     32, 168,  41,  60, 136,  61,  62,  93, 159,  94, 172, 247,  44,  43,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  40,  91,  59, 215,  58,  92,  // 48-63
    175, 184, 131, 157, 152, 185,  95, 146, 123, 188, 176,  39, 140, 124, 130, 177,  // 64-79
     42,  63, 189, 151, 126, 135, 158, 190, 156, 134, 155, 132, 164, 133, 137,  45,  // 80-95
    170,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  // 96-111
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90, 145, 129, 174,  36, 125,  // 112-127
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 128-143
    218, 204, 192, 217, 206, 219, 207, 195, 221, 193, 194,  27,  32, 205,  32,  32,  // 144-159
     34,  35,  37,  38,  64, 163,  96, 166, 187, 186, 165, 203, 202, 253, 240, 222,  // 160-175
    196, 197, 199, 201, 209, 214, 220, 225, 224, 226, 228, 227, 229, 231, 233, 232,  // 176-191
    234, 235, 237, 236, 238, 239, 241, 243, 242, 244, 246, 245, 250, 249, 251, 252,  // 192-207
    208, 182, 183,  32,  32, 198, 230, 171, 216, 248, 191, 161, 223, 255,  32,  32,  // 208-223
     32,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 224-239
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 143, 200, 128,  32,  32,  // 240-255
};

// Line feed (10) and carriage return (13) both read as internal 13, which goes out as 10, so a
// line end read as 13 comes back as 10. Font byte 160 reads as the blank 32, just as internal
// codes without a glyph are written as 32.
constexpr uint8_t win_font_to_internal[256] = {
      0, 129, 130, 131, 132, 133, 134, 135,   8, 137,  13, 139, 140,  13, 142, 143,  // 0-15
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 155,   0,   0,   0,   0,  // 16-31
     32,  30, 160, 161, 126, 162, 163,  75,  58,  34,  80,  45,  44,  95,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  62,  60,  35,  37,  38,  81,  // 48-63
    164,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 64-79
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,  59,  63,  39,  41,  70,  // 80-95
    166, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 96-111
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250,  72,  77, 127,  84, 255,  // 112-127
    253, 124,  78,  66,  91,  93,  89,  85,  36,  94,  15,  14,  76,  29,  31, 251,  // 128-143
     23, 123,  71,  17,  16,  25,  24,  83,  68,  26,  27,  90,  88,  67,  86,  40,  // 144-159
     32, 219, 255, 165,  92, 170, 167,  22,  33,  28,  96, 215,  42, 255, 125,  64,  // 160-175
     74,  79,  18,  19,  20,  21, 209, 210,  65,  69, 169, 168,  73,  82,  87, 218,  // 176-191
    146, 153, 154, 151, 176, 177, 213, 178, 252, 179, 172, 171, 145, 157, 148, 150,  // 192-207
    208, 180,   7,   9,  11,  12, 181,  61, 216, 147, 144, 149, 182, 152, 175, 220,  // 208-223
    184, 183, 185, 187, 186, 188, 214, 189, 191, 190, 192, 193, 195, 194, 196, 197,  // 224-239
    174, 198, 200, 199, 201, 203, 202,  43, 217, 205, 204, 206, 207, 173, 255, 221,  // 240-255
};

// AIX layout.
constexpr uint8_t aix_internal_to_font[256] = {
     32,  32,  32,  32,  32,  32,  32, 159,   8, 166,   1, 167, 243,  10, 170, 171,  // 0-15
    240, 239, 247, 252, 250, 235, 237, 236, 186, 185, 245, 251, 244, 241,  33, 169,  // 16-31
     32, 249,  41,  60, 172,  61,  62,  93, 187,  94, 174, 246,  44,  43,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  40,  91,  59, 158,  58,  92,  // 48-63
    238, 175, 176, 177, 178, 189,  95, 190, 123, 200, 248,  39, 201, 124, 202, 203,  // 64-79
     42,  63, 204, 205, 126, 223, 188, 207, 208, 206, 209, 184, 213, 253, 242,  45,  // 80-95
    219,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  // 96-111
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90, 127, 220, 221,  36, 125,  // 112-127
     32,  32,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 128-143
    218, 191, 192, 217, 196, 179, 197, 195, 180, 193, 194,  27, 222, 214, 215, 216,  // 144-159
     34,  35,  37,  38,  64, 156,  96, 254, 224, 226, 227, 230, 231, 232, 233, 234,  // 160-175
    142, 143, 128, 144, 165, 153, 154, 160, 133, 131, 132, 198, 134, 135, 130, 138,  // 176-191
    136, 137, 161, 141, 140, 139, 164, 162, 149, 147, 148, 228, 163, 151, 150, 129,  // 192-207
    183, 199, 229,  30,  31, 146, 145, 181, 157, 155, 168, 173, 225, 152, 182, 210,  // 208-223
    211,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 224-239
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 255, 144,  32,  32,  32,  // 240-255
};

// Here too 10 and 13 both read as internal 13. Internal 252 borrows font byte 144 from 179, so
// reading 144 gives 179: a capital E grave written in this layout comes back as E acute.
constexpr uint8_t aix_font_to_internal[256] = {
      0,  10, 130, 131, 132, 133, 134, 135, 136, 137,  13, 139, 140,  13, 142, 143,  // 0-15
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 155,   0,   0, 211, 212,  // 16-31
     32,  30, 160, 161, 126, 162, 163,  75,  58,  34,  80,  45,  44,  95,  46,  47,  // 32-47
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  62,  60,  35,  37,  38,  81,  // 48-63
    164,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 64-79
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,  59,  63,  39,  41,  70,  // 80-95
    166, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 96-111
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250,  72,  77, 127,  84, 123,  // 112-127
    178, 207, 190, 185, 186, 184, 188, 189, 192, 193, 191, 197, 196, 195, 176, 177,  // 128-143
    179, 214, 213, 201, 202, 200, 206, 205, 221, 181, 182, 217, 165, 216,  61,   7,  // 144-159
    183, 194, 199, 204, 198, 180,   9,  11, 218,  31,  14,  15,  36, 219,  42,  65,  // 160-175
     66,  67,  68, 149, 152, 215, 182, 208,  91,  25,  24,  40,  86,  69,  71, 145,  // 176-191
    146, 153, 154, 151, 148, 150, 187, 209,  73,  76,  78,  79,  82,  83,  89,  87,  // 192-207
     88,  90, 223, 224, 252,  92, 157, 158, 159, 147, 144,  96, 124, 125, 156,  85,  // 208-223
    168, 220, 169, 170, 203, 210, 171, 172, 173, 174, 175,  21,  23,  22,  64,  17,  // 224-239
     16,  29,  94,  12,  28,  26,  43,  18,  74,  33,  20,  27,  19,  93, 167, 251,  // 240-255
};

namespace {

// A placeholder that is also a real code: unicode_table[81] is 0x3F. A reader of low_table must
// therefore look the code up again to tell a question mark from a point that has no code.
constexpr uint8_t unknown = 81;  // ?

// Code points 0 to 255: the lowest internal code that carries each one, or
// `unknown` where none does. Built at compile time.
constexpr std::array<uint8_t, 256> build_low_table() {
  std::array<uint8_t, 256> low{};
  // Needed beside the table itself, because the filler 81 is also the true answer for 0x3F and so
  // cannot mark an entry as still free.
  std::array<bool, 256> taken{};
  for (auto& e : low) e = unknown;
  // Ascending order together with `taken` makes the lowest code win. Point 0x0A is carried by
  // codes 10 and 138 and gets 10; the many zero entries that mean no character all compete for
  // point 0, which stays with code 0.
  for (unsigned k = 0; k < 256; ++k) {
    uint16_t p = unicode_table[k];
    // The size test comes first, as it keeps points such as 0x2350 from indexing past the 256
    // entries of `taken`.
    if (p < 256 && !taken[p]) {
      low[p] = static_cast<uint8_t>(k);
      taken[p] = true;
    }
  }
  return low;
}
constexpr std::array<uint8_t, 256> low_table = build_low_table();

// Characters outside the set read as their nearest APL symbol.
struct nearest {
  char32_t point;
  uint8_t code;
};
// Consulted only after unicode_table has no exact match, and in one direction only: the minus sign
// 0x2212 reads as 95, which stands for the plain hyphen 0x2D, so writing the text again gives the
// hyphen. The points here are all above 255; a smaller one would never be reached, since
// unicode_to_internal answers those from low_table alone.
constexpr nearest nearest_symbols[] = {
    {0x03B1, 65},  {0x03B2, 220}, {0x03B5, 69}, {0x03B9, 73}, {0x03C1, 82}, {0x03C9, 87},
    {0x2013, 95},  {0x2019, 75},  {0x201C, 160}, {0x201D, 160}, {0x2028, 13}, {0x2029, 13},
    {0x203E, 64},  {0x2044, 47},  {0x2212, 95}, {0x2215, 47}, {0x2223, 77}, {0x2227, 41},
    {0x223C, 84},  {0x22C6, 80},  {0x25AF, 76}, {0x25CA, 96},
};

}  // namespace

// The active layout: two pointers to 256-entry tables, borrowed and never freed. They must change
// together, or text would be read in one layout and written in another. They point either at the
// constant tables or at the patched copies of clobber_translate_tables_for_vista.
const uint8_t* internal_to_font = mac_internal_to_font;
const uint8_t* font_to_internal = mac_font_to_internal;

// Only redirects the pointers. Choosing a layout also drops the patched copies that
// clobber_translate_tables_for_vista put in place, so that function has to be called again
// afterwards if its changes are still wanted.
void set_font_layout(font_layout layout) {
  switch (layout) {
    case font_layout::mac:
      internal_to_font = mac_internal_to_font;
      font_to_internal = mac_font_to_internal;
      break;
    case font_layout::windows:
      internal_to_font = win_internal_to_font;
      font_to_internal = win_font_to_internal;
      break;
    case font_layout::aix:
      internal_to_font = aix_internal_to_font;
      font_to_internal = aix_font_to_internal;
      break;
  }
}

// Only the first character counts, in either case, so "windows" and "W" choose the same layout; l
// is a second letter for the aix tables. An empty setting succeeds and keeps the current layout,
// while an unknown letter answers false and also leaves it unchanged.
bool select_font_layout(std::string_view charset_setting) {
  if (charset_setting.empty()) return true;
  switch (charset_setting.front()) {
    case 'm': case 'M': set_font_layout(font_layout::mac); return true;
    case 'w': case 'W': set_font_layout(font_layout::windows); return true;
    case 'a': case 'A': case 'l': case 'L': set_font_layout(font_layout::aix); return true;
    default: return false;
  }
}

// Tries the exact tables first and the nearest symbols last, and answers no value when both fail.
// The result does not depend on the font layout, as only unicode_table and what is built from it
// are used.
std::optional<uint8_t> unicode_to_internal(char32_t point) {
  if (point < 256) {
    uint8_t code = low_table[point];
    // Tells a real entry from the filler. For 0x3F the code is 81 and unicode_table[81] is 0x3F,
    // so 81 is returned; for 0xA4, which no code carries, low_table also gives 81, but 0x3F
    // differs from 0xA4 and there is no value.
    if (unicode_table[code] == point) return code;
    return std::nullopt;
  }
  // The table holds 16-bit points, so larger ones cannot match and skip the search. Its zero
  // entries cannot match either, because the point is at least 256 here.
  if (point <= 0xFFFF) {
    for (unsigned k = 0; k < 256; ++k)
      if (unicode_table[k] == point) return static_cast<uint8_t>(k);
  }
  for (const nearest& n : nearest_symbols)
    if (n.point == point) return n.code;
  return std::nullopt;
}

namespace {

// Windows-1252 bytes 128 to 159, as code points (0: unassigned; the euro
// sign at 128 is left to the Unicode table).
constexpr uint16_t cp1252_high[32] = {
    0,      0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// Takes a value that may be a font byte or the code point Windows-1252 gives to that byte, and
// recovers the byte for fontin. The 1252 search has to come before the Unicode one: 0x0152 goes to
// fontin as byte 140, although unicode_table also carries that point, as code 211.
uint8_t convert_from_unicode_or_1252(uint16_t point) {
  if (point < 128 || (point >= 160 && point <= 255)) return fontin(static_cast<uint8_t>(point));
  switch (point) {
    // The positions that Windows-1252 leaves unassigned, apart from which cp1252_high has a zero
    // only for 128. They have no other code point to be found by, so the value itself is passed on
    // as the font byte.
    case 129: case 141: case 143: case 144: case 157:
      return fontin(static_cast<uint8_t>(point));
    default:
      break;
  }
  // The index is the distance from byte 128: 0x2019 stands at index 18 and so goes to fontin as
  // 146.
  for (unsigned b = 0; b < 32; ++b)
    if (cp1252_high[b] != 0 && cp1252_high[b] == point) return fontin(static_cast<uint8_t>(128 + b));
  return convert_from_unicode(point);
}

// Moves codes 124, 29, 251, 23 and 67 off the font bytes 129, 141, 143, 144 and 157 they have in
// the Windows layout, which are the bytes Windows-1252 leaves unassigned. The numbers fit that
// layout, but the function copies whichever tables are active, so the layout must be chosen first.
void clobber_translate_tables_for_vista() {
  // Static, because the global pointers go on referring to these buffers after the function
  // returns.
  static uint8_t to_font[256];
  static uint8_t to_internal[256];
  // On a repeated call the pointer may already be at the buffer; copying it onto itself is not
  // allowed for copy_n, and the patches below then simply write the same values again.
  if (internal_to_font != to_font) std::copy_n(internal_to_font, 256, to_font);
  if (font_to_internal != to_internal) std::copy_n(font_to_internal, 256, to_internal);
  to_font[124] = 202;
  to_font[29] = 171;
  to_font[251] = 254;
  to_font[23] = 162;
  to_font[67] = 240;
  // Codes 174 and 215 give up their Windows font bytes 240 and 171 to codes 67 and 29 above, and
  // so need new ones.
  to_font[174] = 246;
  to_font[215] = 203;
  // Font bytes 203 and 202, which these two codes have in the Windows layout, now belong to 215
  // and 124, so both codes are written as 0.
  to_font[171] = 0;
  to_font[172] = 0;
  // Only the new bytes are redirected. In the Windows layout the old ones keep their meaning, so
  // byte 129 still reads as 124 and text written before the change can be read.
  to_internal[173] = 124;
  to_internal[202] = 124;
  to_internal[171] = 29;
  to_internal[254] = 251;
  to_internal[162] = 23;
  to_internal[240] = 67;
  to_internal[246] = 174;
  to_internal[203] = 215;
  internal_to_font = to_font;
  font_to_internal = to_internal;
}

// Direction 1 reads font bytes into internal codes and -1 writes internal codes as font bytes,
// both in the active layout. Any other direction returns 12 before anything is written to the
// destination.
int quadtr(const uint8_t* source, uint8_t* destination, size_t count, int direction) {
  const uint8_t* table;
  if (direction == 1) table = font_to_internal;
  else if (direction == -1) table = internal_to_font;
  else return 12;
  // Each byte is read before its own position is written, so source and destination may be the
  // same buffer.
  for (size_t i = 0; i < count; ++i) destination[i] = table[source[i]];
  return 0;
}

// Picks the shortest form by the size of the point, then cuts it into groups of six bits from the
// top. For 0x2373 the groups are 0x2, 0x0D and 0x33, which give the bytes E2 8D B3. The point is
// not checked here, so a caller must pass one that UTF-8 can carry.
void append_utf8(std::string& out, char32_t point) {
  auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6));
    put(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    put(0xE0 | (point >> 12));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  } else {
    put(0xF0 | (point >> 18));
    put(0x80 | ((point >> 12) & 0x3F));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  }
}

std::string internal_to_utf8(std::span<const uint8_t> text) {
  std::string out;
  // A lower bound, as each code appends at least one byte; a text with many APL symbols, at three
  // bytes each, makes the string grow further.
  out.reserve(text.size());
  for (uint8_t code : text) append_utf8(out, convert_to_unicode(code));
  return out;
}

namespace {

// Decodes the UTF-8 sequence at s[i]; gives its code point and length, or
// `bad_sequence` for a truncated, overlong or otherwise malformed sequence,
// a surrogate or a point beyond U+10FFFF.
char32_t decode_utf8(std::string_view s, size_t i, size_t& length) {
  constexpr char32_t bad = utf8_conversion::bad_sequence;
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn negative
  // and fail the comparisons with the lead-byte patterns.
  auto byte = [&s](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  // Set before any return, so that the caller has a defined length even for a bad sequence.
  length = 1;
  if (b0 < 0x80) return b0;
  size_t n;
  char32_t point;
  // The smallest point that needs a sequence of this length, used below to refuse overlong forms.
  char32_t least;
  if ((b0 & 0xE0) == 0xC0) { n = 2; point = b0 & 0x1F; least = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 3; point = b0 & 0x0F; least = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 4; point = b0 & 0x07; least = 0x10000; }
  else return bad;
  // Written as a subtraction from the size, which cannot wrap because i is inside the text. It
  // must precede the loop, which reads up to n - 1 bytes beyond i.
  if (s.size() - i < n) return bad;
  for (size_t k = 1; k < n; ++k) {
    uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return bad;
    point = (point << 6) | (b & 0x3F);
  }
  // E0 80 AF, for example, decodes to 0x2F, which is below the 0x800 that three bytes require, and
  // is refused.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return bad;
  length = n;
  return point;
}

}  // namespace

// Stops at the first sequence that cannot be converted. `text` then holds the codes before it,
// error_offset is the byte position where it starts, and error_point is its code point, or
// bad_sequence when it could not be decoded at all.
utf8_conversion utf8_to_internal(std::string_view utf8) {
  utf8_conversion r;
  // Enough for the whole result, since each sequence takes at least one byte and gives one code.
  r.text.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t length;
    char32_t point = decode_utf8(utf8, i, length);
    std::optional<uint8_t> code;
    // A malformed sequence leaves `code` empty, so it and a well-formed point without an internal
    // code share the failure branch below.
    if (point != utf8_conversion::bad_sequence) code = unicode_to_internal(point);
    if (!code) {
      r.ok = false;
      r.error_offset = i;
      r.error_point = point;
      return r;
    }
    r.text.push_back(*code);
    i += length;
  }
  return r;
}

}  // namespace kova
