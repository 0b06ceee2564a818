// The block format of a component file: 256-byte blocks of big-endian
// 32-bit words (master directory, free queue, user table, file tables,
// record directories, component records, access-matrix blocks).
//
// Block n lies at byte 256 × n of the host file. A structure block is read
// into a `cf_block` and converted to machine order at once (`swap_*`), so the
// views below are plain words in memory; it is converted back just before it
// is written. Component data blocks are never converted here.
//
// Every layout is a plain struct of 32-bit words with no padding; its size
// and field offsets are checked at compile time against the disk layout.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

namespace kova::cf {

// --- Byte order on disk -------------------------------------------------------
// Single words are `rd_be32` and `wr_be32` (core/byte_order.h).
// Converts n words between disk order and machine order (either way).
inline void swap_words(uint32_t* w, size_t n) {
  if constexpr (std::endian::native == std::endian::little)
    for (size_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
}

// A four-letter magic word as it is in memory after conversion: its first
// letter in the most significant byte.
constexpr uint32_t magic(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// --- Constants ----------------------------------------------------------------
constexpr uint32_t block_bytes = 256;
constexpr uint32_t block_words = 64;

namespace mg {
constexpr uint32_t mdir = magic("MDIR");
constexpr uint32_t fque = magic("FQUE");
constexpr uint32_t utab = magic("UTAB");
constexpr uint32_t ftab = magic("FTAB");
constexpr uint32_t rdir = magic("RDIR");
constexpr uint32_t comp = magic("COMP");
constexpr uint32_t amat = magic("AMAT");
}  // namespace mg

constexpr uint32_t master_block = 0;
constexpr uint32_t queue_block = 1;         // the queue spans blocks 1 and 2
constexpr uint32_t user_table_block = 3;
constexpr uint32_t first_file_table_block = 4;
constexpr uint32_t first_free_block = 5;    // a new file's free tail: (5, 0x7FFFFA)
constexpr uint32_t free_tail_length = 0x7FFFFA;
constexpr uint32_t last_block = first_free_block + free_tail_length - 1;  // 8388606: offsets stay below 2^31
constexpr uint32_t new_file_blocks = 5;     // 1280 bytes before a file is added
constexpr uint32_t queue_entries = 62;
constexpr uint32_t user_rows = 19;
constexpr uint32_t first_user = 1000;       // the one user of every file this system makes
constexpr uint32_t no_limit = 0x7FFFFFFF;
constexpr uint32_t header_constant = 56;    // written at file creation, only reported
constexpr uint32_t file_entries_first = 13; // file entries in the first file-table block
constexpr uint32_t file_entries_more = 16;  // in every further block
constexpr uint32_t dir_entries_first = 21;  // directory entries in the first record-directory block
constexpr uint32_t dir_entries_more = 32;   // in every further block
constexpr uint32_t being_rewritten = 0x80000000;  // directory-entry flag: an insertion is moving it
constexpr uint32_t owner_access_new = 0xFFFFFFBF; // every right but deleting the file
constexpr uint32_t amat_type_rank = 7 | 8u << 16; // an image's word 2 as a word: type 7 (integer), rank 2

// Rights of an access code that the engine and its entry points test.
namespace acc {
constexpr uint32_t read = 0x1;
constexpr uint32_t tie = 0x2;
constexpr uint32_t insert = 0x4;
constexpr uint32_t append = 0x8;
constexpr uint32_t replace = 0x10;
constexpr uint32_t drop = 0x20;
constexpr uint32_t erase_file = 0x40;
constexpr uint32_t erase_component = 0x80;
constexpr uint32_t info = 0x200;
constexpr uint32_t resize = 0x400;
constexpr uint32_t file_hold = 0x800;
constexpr uint32_t hold = 0x1000;         // hold a component; also read the access matrix (entry point)
constexpr uint32_t set_matrix = 0x2000;
constexpr uint32_t duplicate = 0x4000;
constexpr uint32_t read_matrix_other = 0x80000;
constexpr uint32_t set_matrix_other = 0x100000;
constexpr uint32_t all = 0xFFFFFFFF;
}  // namespace acc

// --- Layouts (machine order in memory) ------------------------------------------

// Block 0.
struct master_directory {
  uint32_t magic;        // "MDIR"
  uint32_t blocks;       // 1
  uint32_t user_table;   // 3
  uint32_t free_queue;   // 1: the first of its two blocks
  uint32_t reserved[2];
  uint32_t zero[58];
};

struct free_extent {     // zfqe
  uint32_t first;
  uint32_t length;
};

// Blocks 1 and 2 as one table of 512 bytes: entries 0 to 29 in the first
// block, 30 to 61 in the second.
struct free_queue {      // zfq
  uint32_t magic;        // "FQUE"
  uint32_t blocks;       // 2
  uint32_t count;        // 0 to 62
  uint32_t reserved;
  free_extent e[queue_entries];
};

struct user_row {
  uint32_t user;
  uint32_t file_table;   // first block of the user's file table
  uint32_t reserved;
};

// Block 3.
struct user_table {
  uint32_t magic;        // "UTAB"
  uint32_t blocks;       // 1
  uint32_t rows;
  uint32_t reserved[4];
  user_row row[user_rows];
};

struct file_entry {      // zfe
  uint32_t file;
  uint32_t directory;    // first block of the record directory
  uint32_t reserved[2];
};

// The first block of a user's file table.
struct file_table {      // zft
  uint32_t magic;        // "FTAB"
  uint32_t blocks;       // consecutive blocks of the table
  uint32_t user;
  uint32_t limit;        // the user's allocation limit in bytes
  uint32_t allocated;    // bytes allocated to the user's files
  uint32_t file_limit;   // limit on the number of files
  uint32_t files;
  uint32_t new_file_limit;  // allocation limit given to each new file
  uint32_t reserved[4];
  file_entry entry[file_entries_first];
};

// A further block of a file table.
struct file_table_more {
  file_entry entry[file_entries_more];
};

struct dir_entry {       // zrdc
  uint32_t block;        // the component's header block
  uint32_t flags;        // `being_rewritten` or 0
};

// The first block of a file's record directory: the file header, then the
// entries of components 1 to 21.
struct record_header {   // zrd
  uint32_t magic;        // "RDIR"
  uint32_t blocks;       // length of the run
  uint32_t owner;
  uint32_t file;
  uint32_t limit;        // allocation limit of the file in bytes
  uint32_t allocated;    // bytes allocated to its components
  uint32_t components;   // N
  uint32_t created_date;
  uint32_t created_time;
  uint32_t changed_date;
  uint32_t changed_time;
  uint32_t constant56;
  uint32_t held_components;
  uint32_t holder;       // user holding the file, 0 none
  uint32_t hold_kind;    // low 16 bits 1: others may read
  uint32_t passnumber;   // the lock passnumber
  uint32_t owner_access;
  uint32_t general_access;
  uint32_t matrix;       // access-matrix block, 0 none
  uint32_t base;         // B: nominal = internal + B
  uint32_t last_writer;
  uint32_t unused;
  dir_entry entry[dir_entries_first];  // components 1 to 21
};

// A further block of a record directory.
struct record_more {
  dir_entry entry[dir_entries_more];
};

// The header block of a component record, followed by its data blocks.
struct component_header {  // zce
  uint32_t magic;        // "COMP"
  uint32_t blocks;       // of the record, header included: ((L − 1) >> 8) + 2
  uint32_t file;
  uint32_t component;    // internal number when written
  uint32_t writer;
  uint32_t date;
  uint32_t time;
  uint32_t reserved_bytes;  // blocks × 256
  uint32_t component2;   // the internal number again
  uint32_t holder;       // 0: not held
  uint32_t hold_kind;    // 0: not held; low 16 bits 1: others may read
  uint32_t order_mark;   // byte order of the stored image ("LSBF" or "MSBF"); 0 in older files
  uint32_t zero[52];
};
constexpr uint32_t component_entry_words = 14;  // the words `swap_component_entry` converts

// An access-matrix block: an integer-matrix image whose first word is the magic.
struct access_matrix {
  uint32_t magic;        // "AMAT"
  uint32_t length;       // image length in bytes
  uint32_t type_rank;    // `amat_type_rank`
  uint32_t rows;
  uint32_t columns;      // 3 (2 in files of older versions)
  uint32_t cell[59];     // rows × columns words
};

// One block buffer and the views of it.
union cf_block {
  uint32_t w[block_words];
  uint8_t b[block_bytes];
  master_directory md;
  user_table ut;
  file_table ft;
  file_table_more ftm;
  record_header rd;
  record_more rdm;
  component_header ce;
  access_matrix am;
};

union cf_queue {
  uint32_t w[2 * block_words];
  uint8_t b[2 * block_bytes];
  free_queue q;
};

#define KOVA_CF_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)
static_assert(sizeof(master_directory) == 256 && sizeof(user_table) == 256 && sizeof(file_table) == 256 &&
              sizeof(file_table_more) == 256 && sizeof(record_header) == 256 && sizeof(record_more) == 256 &&
              sizeof(component_header) == 256 && sizeof(access_matrix) == 256 && sizeof(cf_block) == 256);
static_assert(sizeof(free_queue) == 512 && sizeof(cf_queue) == 512);
KOVA_CF_AT(master_directory, user_table, 8);
KOVA_CF_AT(master_directory, free_queue, 12);
KOVA_CF_AT(master_directory, zero, 24);
KOVA_CF_AT(free_queue, count, 8);
KOVA_CF_AT(free_queue, e, 16);
static_assert(16 + 8 * 30 == 256, "queue entry 30 opens the second block");
KOVA_CF_AT(user_table, rows, 8);
KOVA_CF_AT(user_table, row, 28);
KOVA_CF_AT(file_table, user, 8);
KOVA_CF_AT(file_table, limit, 12);
KOVA_CF_AT(file_table, allocated, 16);
KOVA_CF_AT(file_table, file_limit, 20);
KOVA_CF_AT(file_table, files, 24);
KOVA_CF_AT(file_table, new_file_limit, 28);
KOVA_CF_AT(file_table, entry, 48);
KOVA_CF_AT(record_header, owner, 8);
KOVA_CF_AT(record_header, components, 24);
KOVA_CF_AT(record_header, constant56, 44);
KOVA_CF_AT(record_header, held_components, 48);
KOVA_CF_AT(record_header, passnumber, 60);
KOVA_CF_AT(record_header, owner_access, 64);
KOVA_CF_AT(record_header, matrix, 72);
KOVA_CF_AT(record_header, base, 76);
KOVA_CF_AT(record_header, last_writer, 80);
KOVA_CF_AT(record_header, entry, 88);
KOVA_CF_AT(component_header, reserved_bytes, 28);
KOVA_CF_AT(component_header, holder, 36);
KOVA_CF_AT(component_header, hold_kind, 40);
KOVA_CF_AT(component_header, order_mark, 44);
KOVA_CF_AT(access_matrix, columns, 16);
KOVA_CF_AT(access_matrix, cell, 20);
#undef KOVA_CF_AT

// --- Conversion of whole blocks ---------------------------------------------------
inline void swap_whole_record(cf_block& b) { swap_words(b.w, block_words); }
inline void swap_component_entry(cf_block& b) { swap_words(b.w, component_entry_words); }
inline void swap_master_directory(cf_block& b) { swap_words(b.w, 6); }
inline void swap_free_queue(cf_queue& q) { swap_words(q.w, 2 * block_words); }

// --- Sizes and places ----------------------------------------------------------------
// Blocks of the record of a value of L bytes, header included (`fgclen`).
constexpr uint32_t record_blocks(uint32_t length) { return ((length - 1) >> 8) + 2; }
// Blocks of a record directory of n components.
constexpr uint32_t directory_blocks(uint32_t n) { return ((8 * n + 87) >> 8) + 1; }
// Blocks of a file table of n files.
constexpr uint32_t file_table_blocks(uint32_t n) { return ((16 * n + 47) >> 8) + 1; }

// Where an entry lies: the block of the run (0 the first) and its word index.
struct entry_place {
  uint32_t block;
  uint32_t word;
};
// The directory entry of component c (1 ≤ c): byte 80 + 8c of the run.
constexpr entry_place dir_entry_place(uint32_t c) {
  uint32_t at = 80 + 8 * c;
  if (at < block_bytes) return {0, at / 4};
  uint32_t p = 8 * c - 176;
  return {1 + (p >> 8), (p & 255) / 4};
}
// The file entry i (0 the first) of a file table.
constexpr entry_place file_entry_place(uint32_t i) {
  if (i < file_entries_first) return {0, 12 + 4 * i};
  uint32_t j = i - file_entries_first;
  return {1 + j / file_entries_more, 4 * (j % file_entries_more)};
}
inline dir_entry& dir_entry_at(cf_block& b, entry_place p) { return *reinterpret_cast<dir_entry*>(&b.w[p.word]); }
inline file_entry& file_entry_at(cf_block& b, entry_place p) { return *reinterpret_cast<file_entry*>(&b.w[p.word]); }

// --- Access rights -------------------------------------------------------------------
// The current user's mask on a file (header in machine order; `matrix` the
// access-matrix block in machine order, or null when the header names none
// or the owner's codes already settle it): see `access_mask_needs_matrix`.
uint32_t access_mask(const record_header& h, const access_matrix* matrix, uint32_t user, uint32_t passnumber);
// Whether the mask of `user` depends on the access-matrix block.
bool access_mask_needs_matrix(const record_header& h, uint32_t user);

// --- Templates of a new file -------------------------------------------------------------
// Block n (0 to 4) of a new file, in disk order.
void initial_block(uint32_t n, cf_block& out);

}  // namespace kova::cf
