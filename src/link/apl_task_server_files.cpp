// The files of a server task live on the front end's machine: workspaces,
// the transfer commands' sequential file, library listings and native
// files, each operation a request to the front end.
//
// Result codes of the stream and workspace requests: 0 done, 1 no such
// file, 3 another failure, 5 end of file during a read. A failure the front
// end reports leaves the error number -2 (its text is the front end's, see
// `ErrorText`); an interrupt noticed in a reply ends a transfer with 3 and
// the error number 0.
#include <algorithm>
#include <cstring>
#include <string>

#include "link/apl_task_server.h"
#include "link/link_codes.h"

namespace kova {

namespace code = link::code;

namespace {
// The longest path, name or message, in bytes, that `kept` passes on. The buffers `GetNextWS` and
// `Lock` fill must therefore hold 512 bytes, the ending zero included.
constexpr int path_max = 511;
// The least room a caller of `NReadType` must offer; with less, nothing is sent and the answer is
// 4.
constexpr int nontext_room = 100;

// Makes an owned copy, so the text outlives the reply packet it may point into. Null becomes the
// empty string, and a longer text is cut to its first 511 bytes without an error.
std::string kept(const char* s) {
  std::string t = s ? s : "";
  if (t.size() > static_cast<size_t>(path_max)) t.resize(path_max);
  return t;
}
}  // namespace

// Tests the reply's command as well as the value: in an error reply the first integer is an error
// code, which may differ from -1 and would otherwise pass for a descriptor or a result.
int32_t APLTaskServer::native_result(int32_t r) {
  if (r != -1 && link_->received()->command != link::reply_error) return r;
  file_error_ = -2;
  return -1;
}

// Passes the interrupt on to the interpreter and clears the error number, so that `ReadFile` and
// `WriteFile` can return 3 without pointing the caller at a front end text that has nothing to do
// with it.
bool APLTaskServer::interrupted_reply() {
  if (!link_->HadInterrupt()) return false;
  request_attention();
  file_error_ = 0;
  return true;
}

// The path goes out whole here, not cut by `kept`, which is why the packet's size grows with its
// length.
int APLTaskServer::OpenFile(const char* path, const char* mode, int* handle) {
  check_front_end_attention();
  open(code::OpenFile, 1024 + static_cast<int>(std::strlen(path ? path : "")));
  link_->AppendPacketData(link_string, path ? path : "");
  link_->AppendPacketData(link_string, mode ? mode : "");
  const int32_t c = exchange();
  // An error reply carries no handle, so `*handle` keeps its old value. In the other cases it is
  // overwritten even when the code is not 0, so callers must look at the result before using it.
  if (link_->received()->command == link::reply_error) return 3;
  *handle = link_->GetIntegerData(1);
  if (c == 3) file_error_ = -2;
  return c;
}

// Fetches the bytes in pieces of at most `transfer_piece`: a count of 2500000 takes requests of
// 1052672, 1052672 and 394656 bytes. A count of 0 sends nothing and returns 0.
int APLTaskServer::ReadFile(int handle, unsigned long count, char* destination) {
  unsigned long remaining = count;
  while (remaining > 0) {
    const unsigned long piece = std::min(remaining, transfer_piece);
    open(code::ReadFile);
    const int32_t h = handle, n = static_cast<int32_t>(piece);
    link_->AppendPacketData(link_integer, &h);
    link_->AppendPacketData(link_integer, &n);
    // With false, `exchange` leaves the reply's attention alone; the next line looks for it, so
    // that an interrupt ends the transfer between pieces.
    const int32_t c = exchange(false);
    if (interrupted_reply()) return 3;
    // The interrupt was tested first, so it wins over a failure told in the same reply. The
    // command needs its own test because an error reply's code need not be 3.
    if (c == 3 || link_->received()->command == link::reply_error) {
      file_error_ = -2;
      return 3;
    }
    // Other codes, such as 1, go back unchanged and leave the error number as it was.
    if (c != 0 && c != 5) return c;
    unsigned int got = 0;
    const uint8_t* data = link_->GetBlobData(1, &got);
    // The blob's length is the peer's word. Capping it by what is still wanted keeps the copy
    // inside the caller's buffer.
    const unsigned long take = std::min<unsigned long>(got, remaining);
    if (data && take) std::memcpy(destination, data, take);
    // Tested after the copy, because the reply that reports the end of the file may still bring
    // the last bytes.
    if (c == 5) return 5;
    destination += piece;
    remaining -= piece;
  }
  return 0;
}

// Sends the bytes in the same pieces as `ReadFile`, waiting for the reply to one before sending
// the next. The first code other than 0 stops the transfer, and pieces already sent stay written.
int APLTaskServer::WriteFile(int handle, unsigned long count, const char* source) {
  unsigned long remaining = count;
  while (remaining > 0) {
    const unsigned long piece = std::min(remaining, transfer_piece);
    // The packet is opened large enough for the piece, with 256 bytes more for the handle and the
    // items' own overhead.
    open(code::WriteFile, static_cast<int>(piece) + 256);
    const int32_t h = handle;
    link_->AppendPacketData(link_integer, &h);
    link_->AppendPacketBlob(source, static_cast<unsigned int>(piece));
    const int32_t c = exchange(false);
    if (interrupted_reply()) return 3;
    if (c == 3 || link_->received()->command == link::reply_error) {
      file_error_ = -2;
      return 3;
    }
    if (c != 0) return c;
    source += piece;
    remaining -= piece;
  }
  return 0;
}

int APLTaskServer::SeekFile(int handle, long position) {
  check_front_end_attention();
  open(code::SeekFile);
  // The position is the third integer, after a zero; `LSeek` and `Resize` put a zero before their
  // offsets in the same way.
  const int32_t v[3] = {handle, 0, static_cast<int32_t>(position)};
  for (const int32_t& x : v) link_->AppendPacketData(link_integer, &x);
  return exchange();
}

int APLTaskServer::CloseFile(int handle) {
  open(code::CloseFile);
  const int32_t h = handle;
  link_->AppendPacketData(link_integer, &h);
  return exchange();
}

int APLTaskServer::CloseSeq() {
  const int r = CloseFile(sequential_file_);
  // The handle is forgotten whatever the reply says, so a close that failed is not tried again on
  // the old handle.
  sequential_file_ = -1;
  return r;
}

int APLTaskServer::DeleteFile(const char* path) {
  check_front_end_attention();
  open(code::DeleteFile, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  return exchange();
}

// Opens the workspace, reads `size` bytes through `ReadFile` and closes it. Once the open has
// succeeded the close is sent whatever the read gave, and its own result is dropped in favour of
// the read's.
int APLTaskServer::ReadWS(const char* name, unsigned long size, char* destination) {
  check_front_end_attention();
  open(code::ReadWSOpen, 1024);
  link_->AppendPacketData(link_string, kept(name).c_str());
  const int32_t c = exchange();
  if (c == 3 || link_->received()->command == link::reply_error) {
    file_error_ = -2;
    return 3;
  }
  if (c != 0) return c;
  // Item 0 of the reply is the result code and item 1 the handle. It is taken now because the next
  // exchange replaces the received packet.
  const int handle = link_->GetIntegerData(1);
  const int r = ReadFile(handle, size, destination);
  CloseFile(handle);
  // End of file counts as done here: a workspace shorter than `size` gives 0, and the rest of the
  // destination is left untouched.
  return r == 5 ? 0 : r;
}

long APLTaskServer::SizeWS(const char* name) {
  check_front_end_attention();
  open(code::SizeWS, 1024);
  link_->AppendPacketData(link_string, kept(name).c_str());
  exchange();
  // The size comes from item 1, not from the code `exchange` returns; -1 stands for an error
  // reply.
  if (link_->received()->command == link::reply_error) return -1;
  return link_->GetIntegerData(1);
}

int APLTaskServer::DeleteWS(const char* name) {
  check_front_end_attention();
  open(code::DeleteWS, 1024);
  link_->AppendPacketData(link_string, kept(name).c_str());
  return exchange();
}

// Writes to a handle the front end opens, closes it, then renames the temporary path to the final
// one. The rename comes last so that the final name is not given to a half-written workspace.
int APLTaskServer::WriteWS(const char* name, unsigned long size, const unsigned char* source) {
  check_front_end_attention();
  open(code::WriteWSOpen, 1024);
  link_->AppendPacketData(link_string, kept(name).c_str());
  const int32_t c = exchange();
  if (link_->received()->command == link::reply_error || c == 3) {
    file_error_ = -2;
    return 3;
  }
  if (c != 0) return c;
  const int handle = link_->GetIntegerData(1);
  // Both paths are copied before `WriteFile`, whose exchanges replace the packet these pointers
  // belong to.
  const std::string final_path = kept(link_->GetCStringData(2));
  const std::string temporary = kept(link_->GetCStringData(3));
  const int r = WriteFile(handle, size, reinterpret_cast<const char*>(source));
  CloseFile(handle);
  if (r == 0) {
    // `Rename` folds an error reply into -1, so this one test covers both ways of failing.
    if (Rename(temporary.c_str(), final_path.c_str()) == -1) {
      file_error_ = -2;
      return 3;
    }
    return 0;
  }
  if (r == 3) file_error_ = -2;
  return r;  // the temporary file stays
}

int APLTaskServer::OpenDir(const char* path) {
  check_front_end_attention();
  open(code::OpenDir, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  return exchange();
}

int APLTaskServer::GetNextWS(char* buffer, char kind) {
  open(code::GetNextWS);
  // The kind travels as a string of one character, so it needs an ending zero.
  const char k[2] = {kind, 0};
  link_->AppendPacketData(link_string, k);
  const int32_t c = exchange();
  // Emptied before the reply is examined, so an error reply leaves an empty name rather than the
  // previous one.
  buffer[0] = 0;
  if (link_->received()->command == link::reply_error) return c;
  const std::string n = kept(link_->GetCStringData(1));
  std::memcpy(buffer, n.c_str(), n.size() + 1);
  return c;
}

void APLTaskServer::CloseDir() {
  open(code::CloseDir);
  exchange();
}

// `size` counts the ending zero, so at most `size` - 1 bytes of text are kept. On an error reply
// the buffer holds an empty string.
void APLTaskServer::ErrorText(char* buffer, int size) {
  if (size <= 0) return;
  buffer[0] = 0;
  open(code::ErrorText);
  exchange();
  if (link_->received()->command == link::reply_error) return;
  // In this reply the text itself is item 0, where other replies have their code, so the value of
  // `exchange` is not used.
  std::string t = link_->GetCStringData(0) ? link_->GetCStringData(0) : "";
  if (t.size() > static_cast<size_t>(size - 1)) t.resize(static_cast<size_t>(size - 1));
  auto line_end = [&](size_t i) { return t[i] == '\r' || t[i] == '\n'; };
  // Takes off at most two line-end characters: "Not found\r\n" becomes "Not found", while a third
  // one would stay. This follows the cut to `size`, so a line end already cut away does no harm.
  if (!t.empty() && line_end(t.size() - 1)) {
    t.pop_back();
    if (!t.empty() && line_end(t.size() - 1)) t.pop_back();
  }
  std::memcpy(buffer, t.c_str(), t.size() + 1);
}

int APLTaskServer::QuadLib(const char* path, unsigned char flag, uint8_t* result, long room) {
  check_front_end_attention();
  open(code::QuadLib, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  // Any flag other than 0 is sent as 1.
  const int32_t f = flag ? 1 : 0;
  link_->AppendPacketData(link_integer, &f);
  request_result_ = exchange();
  // A code other than 0 means there is no array to fetch, and `result` is left as it was.
  // Otherwise item 1 is transferred within `room`.
  if (request_result_ != 0 || link_->received()->command == link::reply_error) return request_result_;
  return link_->TransferWSEntry(1, result, room);
}

// --- Native files ----------------------------------------------------------------------

int APLTaskServer::Create(const char* path, int mode) {
  check_front_end_attention();
  open(code::Create, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  const int32_t m = mode;
  link_->AppendPacketData(link_integer, &m);
  return native_result(exchange());
}

int APLTaskServer::Open(const char* path, int flags, int mode) {
  check_front_end_attention();
  open(code::Open, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  const int32_t f = flags, m = mode;
  link_->AppendPacketData(link_integer, &f);
  link_->AppendPacketData(link_integer, &m);
  return native_result(exchange());
}

int APLTaskServer::Close(int descriptor) {
  check_front_end_attention();
  open(code::Close);
  const int32_t d = descriptor;
  link_->AppendPacketData(link_integer, &d);
  return native_result(exchange());
}

int APLTaskServer::Remove(const char* path) {
  check_front_end_attention();
  open(code::Remove, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  const int32_t r = exchange();
  // Unlike `native_result`, this keeps the front end's code as the result and marks every value
  // but 0 as a failure.
  if (r != 0) file_error_ = -2;
  return r;
}

long APLTaskServer::LSeek(int descriptor, long offset, int whence) {
  check_front_end_attention();
  open(code::LSeek);
  const int32_t v[4] = {descriptor, 0, static_cast<int32_t>(offset), whence};
  for (const int32_t& x : v) link_->AppendPacketData(link_integer, &x);
  // The new position is item 1 of the reply, so the first integer is ignored; a position of -1
  // means failure.
  exchange();
  if (link_->received()->command == link::reply_error) {
    file_error_ = -2;
    return -1;
  }
  const int32_t low = link_->GetIntegerData(1);
  if (low == -1) file_error_ = -2;
  return low;
}

long APLTaskServer::Read(int descriptor, void* buffer, long count) {
  open(code::Read);
  // One call makes one request, so a count of 3000000 asks for 1052672 bytes. Callers who want
  // more must call again with the rest. A negative count asks for 0.
  const int32_t d = descriptor, n = static_cast<int32_t>(std::clamp<long>(count, 0, transfer_piece));
  link_->AppendPacketData(link_integer, &d);
  link_->AppendPacketData(link_integer, &n);
  const int32_t got = exchange();
  if (got == -1 || link_->received()->command == link::reply_error) {
    file_error_ = -2;
    return -1;
  }
  if (got > 0) {
    unsigned int length = 0;
    const uint8_t* data = link_->GetBlobData(1, &length);
    // The smallest of the blob's real length, the caller's count and the number the front end
    // claims, so neither the packet nor the buffer is overrun when they disagree.
    const long take = std::min<long>({static_cast<long>(length), count, static_cast<long>(got)});
    if (data && take > 0) std::memcpy(buffer, data, static_cast<size_t>(take));
    return take;
  }
  return got;
}

long APLTaskServer::Write(int descriptor, const void* buffer, long count) {
  // Like `Read`, a single request of at most `transfer_piece` bytes; the result tells the caller
  // how many were written.
  const int32_t n = static_cast<int32_t>(std::clamp<long>(count, 0, transfer_piece));
  open(code::Write, n + 256);
  const int32_t d = descriptor;
  link_->AppendPacketData(link_integer, &d);
  link_->AppendPacketData(link_integer, &n);
  link_->AppendPacketBlob(static_cast<const char*>(buffer), static_cast<unsigned int>(n));
  const int32_t r = exchange();
  if (r != count) file_error_ = -2;
  return r;
}

int APLTaskServer::Rename(const char* from, const char* to) {
  check_front_end_attention();
  // Room for two paths, each cut to 511 bytes.
  open(code::Rename, 2048);
  link_->AppendPacketData(link_string, kept(from).c_str());
  link_->AppendPacketData(link_string, kept(to).c_str());
  return native_result(exchange());
}

int APLTaskServer::Resize(int descriptor, long first, long second) {
  check_front_end_attention();
  open(code::Resize);
  const int32_t v[5] = {descriptor, 0, static_cast<int32_t>(first), 0, static_cast<int32_t>(second)};
  for (const int32_t& x : v) link_->AppendPacketData(link_integer, &x);
  const int32_t c = exchange();
  // Code 68 is the one that has a text at the front end; other codes are returned without touching
  // the error number.
  if (c == 68) file_error_ = -2;
  return c;
}

int APLTaskServer::NType(const char* path, const char* type, int type_length, const char* creator,
                         int creator_length) {
  // A type or creator is either absent or exactly 4 bytes. Another length gives 20 before anything
  // is sent.
  auto fits = [](int n) { return n == 0 || n == 4; };
  if (!fits(type_length) || !fits(creator_length)) return 20;
  check_front_end_attention();
  open(code::NType, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  // An absent type still goes out as a null blob, so the creator keeps its place as the third
  // item.
  link_->AppendPacketBlob(type_length ? type : nullptr, static_cast<unsigned int>(type_length));
  link_->AppendPacketBlob(creator_length ? creator : nullptr, static_cast<unsigned int>(creator_length));
  const int32_t c = exchange();
  if (c == 68) file_error_ = -2;
  return c;
}

int APLTaskServer::NReadType(const char* path, char* buffer, int* type, int* creator, long room) {
  if (room < nontext_room) return 4;
  check_front_end_attention();
  open(code::NReadType, 1024);
  link_->AppendPacketData(link_string, kept(path).c_str());
  const int32_t c = exchange();
  if (link_->received()->command == link::reply_error) return c;
  if (c == 68) {
    file_error_ = -2;
    return c;
  }
  unsigned int n = 0;
  const uint8_t* bytes = link_->GetBlobData(1, &n);
  // The first 20 bytes are cleared and at most 20 copied, so a shorter blob is padded: 8 bytes
  // received leave 12 zeros. The buffer gets no ending zero when all 20 arrive.
  std::memset(buffer, 0, 20);
  if (bytes) std::memcpy(buffer, bytes, std::min(n, 20u));
  *type = link_->GetIntegerData(2);
  *creator = link_->GetIntegerData(3);
  return c;
}

int APLTaskServer::Lock(int descriptor, int a, int b, int c, int d, char* message) {
  check_front_end_attention();
  open(code::Lock);
  const int32_t v[5] = {descriptor, a, b, c, d};
  for (const int32_t& x : v) link_->AppendPacketData(link_integer, &x);
  const int32_t r = exchange();
  // An error reply may carry 68 as its code too, but its items are not the lock's message, so it
  // is kept out.
  if (r == 68 && link_->received()->command != link::reply_error) {
    const std::string m = kept(link_->GetCStringData(1));
    if (message) std::memcpy(message, m.c_str(), m.size() + 1);
    // -1 rather than -2, because the text has come with this reply and needs no `ErrorText`
    // request.
    file_error_ = -1;
  }
  return r;
}

// --- The plain entry points ------------------------------------------------------------

#define KOVA_REMOTE(signature, without, call) \
  signature {                                 \
    APLTaskServer* t = current_server_task(); \
    return t ? t->call : without;             \
  }
// The middle argument is the answer when no server task runs: 7 for reading a workspace, 0 for its
// size, 3 for the other workspace, listing and sequential operations, -1 for most native ones and
// 24 for resize, types and locks. No parameter may be called `t`, since the macro's body declares
// that name.
KOVA_REMOTE(int remote_read_ws(const char* n, unsigned long s, char* d), 7, ReadWS(n, s, d))
KOVA_REMOTE(long remote_size_ws(const char* n), 0, SizeWS(n))
KOVA_REMOTE(int remote_write_ws(const char* n, unsigned long s, const unsigned char* d), 3, WriteWS(n, s, d))
KOVA_REMOTE(int remote_delete_ws(const char* n), 3, DeleteWS(n))
KOVA_REMOTE(int remote_opendir(const char* p), 3, OpenDir(p))
KOVA_REMOTE(int remote_get_next_ws(char* b, char k), 3, GetNextWS(b, k))
KOVA_REMOTE(int remote_quadlib(const char* p, unsigned char f, uint8_t* r, long room), 3, QuadLib(p, f, r, room))
KOVA_REMOTE(int remote_read_seq(unsigned long n, char* d), 3, ReadSeq(n, d))
KOVA_REMOTE(int remote_write_seq(unsigned long n, const char* s), 3, WriteSeq(n, s))
KOVA_REMOTE(int remote_close_seq(), 3, CloseSeq())
KOVA_REMOTE(int remote_create_seq(const char* p), 3, CreateSeq(p))
KOVA_REMOTE(int remote_open_seq(const char* p), 3, OpenSeq(p))
KOVA_REMOTE(int remote_create(const char* p, int m), -1, Create(p, m))
KOVA_REMOTE(int remote_open(const char* p, int f, int m), -1, Open(p, f, m))
KOVA_REMOTE(int remote_close(int d), -1, Close(d))
KOVA_REMOTE(int remote_remove(const char* p), -1, Remove(p))
KOVA_REMOTE(long remote_lseek(int d, long o, int w), -1, LSeek(d, o, w))
KOVA_REMOTE(long remote_read(int d, void* b, long n), -1, Read(d, b, n))
KOVA_REMOTE(long remote_write(int d, const void* b, long n), -1, Write(d, b, n))
KOVA_REMOTE(int remote_rename(const char* f, const char* t2), -1, Rename(f, t2))
KOVA_REMOTE(int remote_resize(int d, long a, long b), 24, Resize(d, a, b))
KOVA_REMOTE(int remote_ntype(const char* p, const char* t1, int tl, const char* c, int cl), 24, NType(p, t1, tl, c, cl))
KOVA_REMOTE(int remote_nreadtype(const char* p, char* b, int* t1, int* c, long room), 24, NReadType(p, b, t1, c, room))
KOVA_REMOTE(int remote_lock(int d, int a, int b, int c, int e, char* m), 24, Lock(d, a, b, c, e, m))
#undef KOVA_REMOTE


}  // namespace kova
