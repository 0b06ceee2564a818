// Host file helpers: file-name conversion and line-oriented text I/O.
//
// Text files of this system use CR as their line end; the readers accept
// CR, LF and CR LF alike, the writers always produce a single CR.
#pragma once

#include <cstdio>
#include <string>

// Converts a file name for the host.  Direction 1 to 3 asks for a name that
// the standard file functions (fopen, unlink, ...) take; any other value asks
// for a full path as the folder and file-information calls use it.
//
// This host knows only one path form (slash-separated), so towards the
// standard file functions (direction 1 to 3) every name comes back
// unchanged.  Towards a full path (any other direction), a name that
// contains "/", and the names "." and "..", become an absolute path with
// symbolic links resolved; a folder gets a final "/"; a name whose last
// component does not exist yet is resolved through its folder and the last
// component is appended.  Any other name, and a name that cannot be
// resolved, comes back as it was given: the later file call reports the
// failure.  A null name gives the empty text.
std::string host_process_filename(const char* name, int direction);

// Reads one line of a text file whose lines end in CR, LF or CR LF.
// Returns null only when the stream is already at its end.  Otherwise stores
// characters until a line end, the end of the file, or size - 1 stored
// characters: a line end (LF, CR, or CR LF as one) is stored as "\n" and the
// character after a lone CR is left unread; at the end of the file the text
// is terminated as it is; a line longer than size - 1 comes back in pieces.
char* my_fgets(char* buffer, int size, std::FILE* stream);

// Writes text with every LF and every CR LF pair as a single CR (a lone CR
// stays CR).  Returns 0 when everything was written, -1 at the first failed
// write.  A null text writes nothing.
int my_fputs(const char* text, std::FILE* stream);
