// Texts of host error numbers.
//
// The file layers keep two kinds of error number: a system error (an errno
// value, positive) and a file error in the classic negative numbering of the
// file calls (−43 a missing file, −36 an I/O error ...). `host_file_error`
// turns the first into the second; `error_text` gives either its text.
#pragma once

#include <cstdint>

namespace kova {

// The message of a negative file error number (−124 to −33, the table of the
// file calls), or the empty text for any other number.
const char* mac_error_text(int error);

// The file error number for a system error: ENOENT −43, ENOTDIR −120,
// EACCES and EPERM −54, EROFS −44, EEXIST −48, EBUSY and ETXTBSY −47,
// EMFILE and ENFILE −42, ENOSPC and EDQUOT −34, ENAMETOOLONG −37, EBADF −38,
// EISDIR −37, any other −36 (an I/O error); 0 stays 0.
int host_file_error(int system_error);

// The message text of an error number in the internal character set,
// NUL-terminated, in a 256-byte buffer of the calling thread that the next
// call overwrites: "No error message available" for 0, the file error's
// text for a negative number (the system's text when it has none), the
// system's text (strerror) for a positive one; at most 255 characters, up to
// two final line ends removed.
const uint8_t* error_text(int error);

}  // namespace kova
