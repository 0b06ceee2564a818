// Host file helpers: file-name conversion and line-oriented text I/O.
//
// Text files of this system use CR as their line end; the readers accept
// CR, LF and CR LF alike, the writers always produce a single CR.
#pragma once

#include <cstdint>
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

// 0 when the file or folder named (converted with host_process_filename(name,
// 0)) exists, else its file error number (host/host_errors.h): −43 when it is
// missing, −120 when a folder on the way is not one, −54 without the right
// to look ...
int check_file_exists(const char* name);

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

// --- File type and creator ---------------------------------------------------------------
// A file's four-character type and creator codes live in its extended attributes
// "user.kova.type" and "user.kova.creator" (4 bytes each, most significant first); on a
// file system that refuses them, in a sidecar file beside it (FileInfoSidecarPath), 8
// bytes: the type, then the creator.

// The sidecar that holds the codes where extended attributes are refused.
std::string FileInfoSidecarPath(const std::string& path);

// Stores the creator and type of an existing file (the name converted with
// host_process_filename(name, 0)). Returns 0, or the error number: -43 when the file does
// not exist, -37 for a full path longer than 255 bytes, -36 when neither the attributes
// nor the sidecar could be written. On an error the file is left as it was.
int SetFileCreatorAndType(const char* name, uint32_t creator, uint32_t type);
// Both codes "RUZe", as the settings files carry them.
int SetPreferencesFinderInfo(const char* name);
// Reads them back; false when the file carries none.
bool GetFileCreatorAndType(const char* name, uint32_t& creator, uint32_t& type);
