// The clipboard as the system uses it: text in the display encoding ('TEXT'),
// Unicode text ('utxt', 16-bit units in the processor's order), pictures
// ('PICT', bytes as they are) and whole APL arrays ('KOVA': the array's
// workspace object, its nested items inside it at offsets from its start).
// An array put on the clipboard goes as tab-separated text too, for other
// programs; text that reads as a table of numbers can be taken as an array.
//
// The answers are the host devices': 0, 4 (no memory, not enough space), 12
// (a value the flavour cannot take), 16 (a matrix of more than one row), 24
// (an unknown request), 28 (no such data, no array), 68 (the host failed).
#pragma once

#include <cstdint>
#include <memory>

#include "files/interchange.h"
#include "platform/types.h"

namespace kova {

class apl_task;

constexpr OSType flavour_text = FourCC("TEXT");
constexpr OSType flavour_unicode = FourCC("utxt");
constexpr OSType flavour_picture = FourCC("PICT");
constexpr OSType flavour_array = FourCC("KOVA");

// Adds `length` bytes under `flavour`, keeping what else is there.
int write_to_clipboard(const void* data, int32_t length, OSType flavour);
// The bytes of `flavour` on the clipboard, 0 when there are none.
int32_t get_clipboard_data_size(OSType flavour);
// The bytes of `flavour` into `buffer`: 28 without any, 4 beyond `capacity`.
int read_from_clipboard(void* buffer, int32_t capacity, OSType flavour);

// Puts the array (a workspace object) on the clipboard, replacing what was
// there, with its tab-separated text; the text export's answer.
int write_array_to_clipboard(const uint8_t* array, apl_task* task);
// The clipboard's array: its own array data, checked as any array a host
// hands over, else its text read as a table of numbers (28 when it is none).
int get_array_from_clipboard(array_image& array);
bool clipboard_has_array();
// Whether the clipboard text is a table of numbers: 1 with `format` 1 for
// comma-separated or 2 for tab-separated or blank-separated, and the
// text's length; else 0 with −1 and 0. The answer is kept while the
// clipboard does not change.
int clipboard_has_csv_array(int* format, int* length);
// How often the clipboard text was scanned for a table (tests count them).
uint64_t clipboard_table_scans();

// Adds `count` characters as Unicode text (internal characters, or the
// display encoding when `internal` is false); failures are silent.
void unicode_write_clipboard(const uint8_t* text, int32_t count, bool internal);
void unicode_write_clipboard_raw(const uint16_t* units, int32_t count);
// The Unicode text followed by a 0 unit; null when there is none.
std::unique_ptr<uint16_t[]> unicode_read_clipboard();

// The flavour as an APL value (a result block of at most `space` bytes):
// 'TEXT' characters, 'utxt' one integer per unit, any other flavour integers
// holding four bytes each.
int mac_read_clipboard(uint8_t* result, uint32_t space, OSType flavour);
// An APL value onto the clipboard under `flavour`, replacing its content.
int mac_write_clipboard(const uint8_t* value, OSType flavour);

// Component 4 of the host channel: code 1 'TEXT', code 2 'PICT'.
int mac_r1000_clip(int32_t code, uint8_t* result, uint32_t space);
int mac_w1000_clip(int32_t code, const uint8_t* value);

}  // namespace kova
