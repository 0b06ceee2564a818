// The files an interpreter across the link keeps on this machine: streams
// (workspaces, the transfer file), workspace listings and native files,
// each request served with the front end's own file layer. Only handles
// this side gave out and has not closed are used; any other value gets the
// request's failure and touches no file.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "commands/libraries.h"
#include "commands/workspace_file.h"
#include "core/primitives.h"
#include "core/values.h"
#include "files/native_ties.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_errors.h"
#include "host/host_files.h"
#include "link/apl_task_remote.h"
#include "link/link_codes.h"

namespace kova {

namespace code = link::code;

namespace {

constexpr int32_t ok = 0, missing = 1, failed = 3, end_of_file = 5;
constexpr int32_t range_error = 104;
constexpr int32_t ws_full = 4;
constexpr uint32_t size_hint = 4096;
constexpr int32_t lock_message_code = 68;
constexpr int type_bytes = 20;
constexpr int nreadtype_room = 511;

// A stream mode of fopen: r, w or a, then at most "b" and "+".
bool stream_mode(const char* m) {
  // The test for 0 is needed because `strchr` also finds the terminator, so an empty mode would
  // pass without it. "rb+" is accepted; "rb+b" is too long.
  if (!m || !std::strchr("rwa", m[0]) || m[0] == 0) return false;
  const size_t n = std::strlen(m);
  if (n > 3) return false;
  for (size_t i = 1; i < n; ++i)
    if (m[i] != 'b' && m[i] != '+') return false;
  return true;
}

// The host path of a workspace name as the interpreter gives it.
std::string workspace_host_path(const char* name, bool for_writing) {
  const std::string expanded = expand_file_selector_path(name ? name : "", for_writing, nullptr);
  return host_process_filename(expanded.c_str(), 2);
}

}  // namespace

std::FILE* APLTaskRemote::stream_of(int32_t handle) const {
  const auto at = streams_.find(handle);
  return at == streams_.end() ? nullptr : at->second;
}

// Gives the stream a number to stand for it across the link, so the peer never holds a pointer.
// `CloseFile` removes the entry again.
int32_t APLTaskRemote::issue_stream(std::FILE* f) {
  // Never 0 (no stream), never one still open.
  while (next_stream_ <= 0 || streams_.count(next_stream_)) next_stream_ = next_stream_ <= 0 ? 1 : next_stream_ + 1;
  const int32_t h = next_stream_++;
  streams_[h] = f;
  return h;
}

// Called in `serve_files` when an operation fails; a later success does not clear the number, and
// `ErrorText` turns it into text.
void APLTaskRemote::keep_error(int error) { last_file_error_ = error; }

// Serves one request: a case reads its items from the link, does the work and sends one reply on
// each path, through `reply_code`, `reply_codes` or an `OpenResponse` closed by `ReturnOK` or
// `ReturnError`. Streams are found by handle in `streams_` and native files by descriptor in
// `descriptors_`; a new case that takes either must look it up before using it.
void APLTaskRemote::serve_files(LINK_COMMAND_CODE c) {
  APLLink& k = *link_;
  // A stream opened: code 0 and its handle, else 1 for a missing file or 3.
  auto open_reply = [&](const std::string& path, const char* mode) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
      // `errno` is copied at once because the calls below may change it. ENOENT is not kept: a
      // missing file is told by its own code, and the error kept earlier stays.
      const int e = errno;
      if (e != ENOENT) keep_error(e);
      return reply_codes(e == ENOENT || e == 0 ? missing : failed, 0);
    }
    reply_codes(ok, issue_stream(f));
  };
  switch (c) {
    case code::OpenFile: {
      const char* path = k.GetCStringData(0);
      const char* mode = k.GetCStringData(1);
      // The mode comes from the peer and would go straight to `fopen`, whose behaviour is
      // undefined for a malformed one.
      if (!path || !stream_mode(mode)) return reply_codes(failed, 0);
      return open_reply(path, mode);
    }
    case code::ReadFile: {
      std::FILE* f = stream_of(k.GetIntegerData(0));
      const int32_t count = k.GetIntegerData(1);
      if (!f || count < 0) return reply_code(failed);
      k.OpenResponse(0);
      int room = 0;
      // The file is read straight into the reply's buffer, at the place of item 1, so no copy is
      // needed. The result, item 0, is appended only afterwards, and `AppendBlobSize` then states
      // how many bytes were filled in.
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      const size_t want = std::min<size_t>(static_cast<size_t>(count), static_cast<size_t>(std::max(room, 0)));
      const size_t got = std::fread(at, 1, want, f);
      int32_t result = ok;
      if (got < static_cast<size_t>(count)) {
        if (std::ferror(f)) {
          keep_error(errno);
          result = failed;
        } else {
          result = end_of_file;
        }
      }
      k.AppendPacketData(link_integer, &result);
      // A failed read sends the code alone; at the end of the file the bytes got before it still
      // go along.
      if (result != failed) k.AppendBlobSize(static_cast<unsigned int>(got));
      k.ReturnOK();
      return;
    }
    case code::WriteFile: {
      std::FILE* f = stream_of(k.GetIntegerData(0));
      unsigned int n = 0;
      const uint8_t* data = k.GetBlobData(1, &n);
      if (!f) return reply_code(failed);
      // An empty blob writes nothing and succeeds, while a short write counts as failure even
      // though part of the data may be in the file.
      if (n && (!data || std::fwrite(data, 1, n, f) != n)) {
        keep_error(errno);
        return reply_code(failed);
      }
      return reply_code(ok);
    }
    case code::SeekFile: {
      std::FILE* f = stream_of(k.GetIntegerData(0));
      const int32_t high = k.GetIntegerData(1), low = k.GetIntegerData(2);
      // Only offsets from 0 to 2147483647 are served: one of 2147483648 arrives with a negative
      // low half and is refused.
      if (!f || high != 0 || low < 0) return reply_code(failed);
      if (std::fseek(f, low, SEEK_SET) != 0) {
        keep_error(errno);
        return reply_code(failed);
      }
      return reply_code(ok);
    }
    case code::CloseFile: {
      const int32_t h = k.GetIntegerData(0);
      std::FILE* f = stream_of(h);
      if (!f) return reply_code(failed);
      // The handle is dropped first, so it is dead even when the flush or close below fails, and a
      // second `CloseFile` cannot reach the freed stream.
      streams_.erase(h);
      // What was written reaches the disk before the interpreter renames
      // the file into place.
      bool good = std::fflush(f) == 0;
      // EINVAL is what `fsync` gives for a file that cannot be synchronised, such as a pipe; it is
      // not counted as a failed write.
      if (good && ::fsync(fileno(f)) != 0 && errno != EINVAL && errno != EBADF) good = false;
      if (!good) keep_error(errno);
      // `fclose` runs in any case to release the stream, but its error is kept only if there was
      // no earlier one.
      if (std::fclose(f) != 0 && good) {
        keep_error(errno);
        good = false;
      }
      return reply_code(good ? ok : failed);
    }
    case code::DeleteFile: {
      const char* path = k.GetCStringData(0);
      if (!path) return reply_code(failed);
      if (std::remove(path) == 0) return reply_code(ok);
      if (errno == ENOENT) return reply_code(missing);
      keep_error(errno);
      return reply_code(failed);
    }
    case code::ReadWSOpen: {
      const char* name = k.GetCStringData(0);
      if (!name) return reply_codes(failed, 0);
      return open_reply(workspace_host_path(name, false), "rb");
    }
    case code::SizeWS: {
      const char* name = k.GetCStringData(0);
      std::FILE* f = name ? std::fopen(workspace_host_path(name, false).c_str(), "rb") : nullptr;
      if (!f) return reply_codes(-1, -1);
      long size = -1;
      if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
      std::fclose(f);
      // The size has to fit a 32-bit integer, so a workspace of 2147483648 bytes or more gets the
      // same answer as one that cannot be opened.
      if (size < 0 || size > INT32_MAX) return reply_codes(-1, -1);
      return reply_codes(0, static_cast<int32_t>(size));
    }
    case code::DeleteWS: {
      const char* name = k.GetCStringData(0);
      if (!name) return reply_code(failed);
      const int r = wsfile::delete_ws(workspace_host_path(name, false));
      if (r == failed) keep_error(errno);
      return reply_code(r);
    }
    case code::WriteWSOpen: {
      const char* name = k.GetCStringData(0);
      std::string final_path = name ? workspace_host_path(name, true) : std::string();
      std::string temporary = final_path;
      int32_t result = failed, handle = 0;
      if (!temporary.empty()) {
        // The last character is replaced, so "a/work.ws" is written as "a/work.w~": the same
        // folder, where a rename can put it in place without copying.
        temporary.back() = '~';
        if (std::FILE* f = std::fopen(temporary.c_str(), "wb")) {
          result = ok;
          handle = issue_stream(f);
        } else {
          keep_error(errno);
        }
      }
      // The two paths have equal length, hence the factor 2; the 4096 are for the rest of the
      // reply.
      k.OpenResponse(static_cast<int>(final_path.size() * 2 + 4096));
      k.AppendPacketData(link_integer, &result);
      k.AppendPacketData(link_integer, &handle);
      send_string(final_path.c_str());
      send_string(temporary.c_str());
      k.ReturnOK();
      return;
    }
    case code::OpenDir: {
      const char* path = k.GetCStringData(0);
      // There is one listing at a time: opening another closes the one before, even if the new
      // request then fails.
      if (dir_) ::closedir(dir_);
      dir_ = nullptr;
      if (!path) return reply_code(failed);
      const std::string host = expand_file_selector_path(path, false, nullptr);
      dir_ = ::opendir(host.empty() ? "." : host.c_str());
      if (dir_) return reply_code(ok);
      if (errno == ENOENT) return reply_code(missing);
      keep_error(errno);
      return reply_code(failed);
    }
    case code::GetNextWS: {
      (void)k.GetCStringData(0);  // the kind: every file of the folder is listed
      std::string name;
      int32_t result = missing;
      // Skips entries until one can be reported. With no listing open, or at its end, the loop
      // leaves `missing` and an empty name.
      while (dir_) {
        const dirent* e = ::readdir(dir_);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || is_sidecar_name(e->d_name) ||
            e->d_type == DT_DIR)
          continue;
        name = e->d_name;
        result = ok;
        break;
      }
      k.OpenResponse(0);
      k.AppendPacketData(link_integer, &result);
      send_string(name.c_str());
      k.ReturnOK();
      return;
    }
    case code::CloseDir: {
      if (dir_) ::closedir(dir_);
      dir_ = nullptr;
      k.OpenResponse(0);
      k.ReturnOK();
      return;
    }
    case code::ErrorText: {
      k.OpenResponse(0);
      send_string(reinterpret_cast<const char*>(error_text(last_file_error_)));
      k.ReturnOK();
      return;
    }
    case code::QuadLib: {
      // The folder listing of ⎕LIB (flag 0: files and folders) or ⎕FLIB
      // (1: component files, without their extension) as a character
      // matrix; a folder that cannot be opened lists nothing.
      const char* path = k.GetCStringData(0);
      const int kind = k.GetIntegerData(1) != 0 ? 1 : 0;
      std::vector<std::string> names;
      if (!list_folder(path ? path : "", kind, kind == 1, names)) names.clear();
      uint64_t columns = 0;
      for (const std::string& n : names) columns = std::max<uint64_t>(columns, n.size());
      const uint64_t rows = names.empty() ? 0 : names.size();
      if (rows == 0) columns = 0;
      // The header up to `arr::shape`, two 4-byte dimensions, then one byte per cell rounded up to
      // a multiple of 4: three names, the longest of 7 characters, need 21 cells and take 24
      // bytes.
      const uint64_t length = arr::shape + 8 + ((rows * columns + 3) & ~uint64_t{3});
      int32_t result = length + size_hint > link::max_payload ? ws_full : ok;
      k.OpenResponse(result == ok ? static_cast<int>(length + size_hint) : 0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      // The first test used the wanted size; this one uses the room the link really gave, before
      // anything is written at `at`.
      if (result == ok && length > static_cast<uint64_t>(std::max(room, 0))) result = ws_full;
      if (result == ok) {
        std::memset(at, 0, arr::shape);
        wr32(at + 4, static_cast<uint32_t>(length));
        at[arr::type] = ty::character;
        // The rank is stored as the byte length of the shape: two dimensions of 4 bytes make 8.
        const uint16_t rank4 = 8;
        std::memcpy(at + arr::rank4, &rank4, 2);
        wr32(at + arr::shape, static_cast<uint32_t>(rows));
        wr32(at + arr::shape + 4, static_cast<uint32_t>(columns));
        uint8_t* d = at + arr::shape + 8;
        // Blanks the padding too, and leaves names shorter than the longest filled out to the full
        // row.
        std::memset(d, ch::blank, length - arr::shape - 8);
        for (uint64_t r = 0; r < rows; ++r)
          for (size_t i = 0; i < names[r].size(); ++i) d[r * columns + i] = fontin(static_cast<uint8_t>(names[r][i]));
      }
      k.AppendPacketData(link_integer, &result);
      if (result == ok) k.AppendParameterSize(link_wsentry);
      k.ReturnOK();
      return;
    }
    case code::Create:
    case code::Open: {
      const char* path = k.GetCStringData(0);
      int fd = -1;
      if (path) {
        if (c == code::Create) {
          fd = cs_create(path, 0, k.GetIntegerData(1));
        } else {
          const int32_t flags = k.GetIntegerData(1);
          (void)k.GetIntegerData(2);
          fd = cs_open(path, 0, flags);
        }
      }
      if (fd < 0) {
        keep_error(errno);
        return reply_code(-1);
      }
      // The descriptor itself goes to the peer; this entry is what lets later requests use it, so
      // a number this side did not open is refused.
      descriptors_[fd] = true;
      return reply_code(fd);
    }
    case code::Close: {
      const int32_t fd = k.GetIntegerData(0);
      if (!descriptor_known(fd)) return reply_code(-1);
      // Removed before the close, since the system may give the same number to the next file
      // opened.
      descriptors_.erase(fd);
      const int r = cs_close(fd);
      if (r == -1) keep_error(errno);
      return reply_code(r);
    }
    case code::Remove: {
      const char* path = k.GetCStringData(0);
      const int r = path ? cs_remove(path) : -1;
      if (r == -1) keep_error(errno);
      return reply_code(r);
    }
    case code::LSeek: {
      const int32_t fd = k.GetIntegerData(0);
      const int32_t high = k.GetIntegerData(1);
      const uint32_t low = static_cast<uint32_t>(k.GetIntegerData(2));
      const int32_t whence = k.GetIntegerData(3);
      if (!descriptor_known(fd)) return reply_codes(-1, -1);
      const int64_t r = our_lseek64(fd, &high, low, whence);
      if (r < 0) {
        keep_error(errno);
        return reply_codes(-1, -1);
      }
      // The position is split in halves: 5000000000 goes as 1 and 705032704, being 1 * 4294967296
      // + 705032704. A low half of 2147483648 or more comes out negative and has to be read as
      // unsigned.
      return reply_codes(static_cast<int32_t>(r >> 32), static_cast<int32_t>(r & 0xffffffff));
    }
    case code::Read: {
      const int32_t fd = k.GetIntegerData(0);
      const int32_t count = k.GetIntegerData(1);
      if (!descriptor_known(fd) || count < 0) return reply_code(-1);
      k.OpenResponse(0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      const long n = cs_read(fd, 0, at, std::min<long>(count, std::max(room, 0)));
      if (n < 0) keep_error(errno);
      const int32_t result = static_cast<int32_t>(n);
      k.AppendPacketData(link_integer, &result);
      // At the end of the file `n` is 0 and the reply has the code alone, with no blob.
      if (n > 0) k.AppendBlobSize(static_cast<unsigned int>(n));
      k.ReturnOK();
      return;
    }
    case code::Write: {
      const int32_t fd = k.GetIntegerData(0);
      const int32_t count = k.GetIntegerData(1);
      unsigned int n = 0;
      const uint8_t* data = k.GetBlobData(2, &n);
      if (!descriptor_known(fd) || count < 0) return reply_code(-1);
      // Never more than the blob that came, so a `count` larger than it cannot make the write run
      // past the packet.
      const long want = std::min<long>(count, data ? n : 0);
      const long r = cs_write(fd, 0, data, want);
      if (r < 0) keep_error(errno);
      return reply_code(static_cast<int32_t>(r));
    }
    case code::Rename: {
      const char* from = k.GetCStringData(0);
      const char* to = k.GetCStringData(1);
      const int r = from && to ? cs_rename(from, to) : -1;
      if (r == -1) keep_error(errno);
      return reply_code(r);
    }
    case code::Resize: {
      const int32_t fd = k.GetIntegerData(0);
      const int32_t h1 = k.GetIntegerData(1), l1 = k.GetIntegerData(2);
      const int32_t h2 = k.GetIntegerData(3), l2 = k.GetIntegerData(4);
      // Each number comes as a high and a low half; a value above 2147483647 gives a non-zero high
      // half or a negative low one and is refused without calling `cs_resize`.
      if (!descriptor_known(fd) || h1 != 0 || h2 != 0 || l1 < 0 || l2 < 0) return reply_code(range_error);
      const int r = cs_resize(fd, 0, l1, l2);
      if (r == 68) keep_error(errno);
      return reply_code(r);
    }
    case code::NType: {
      const char* path = k.GetCStringData(0);
      unsigned int tn = 0, cn = 0;
      const uint8_t* type = k.GetBlobData(1, &tn);
      const uint8_t* creator = k.GetBlobData(2, &cn);
      if (!path) return reply_code(68);
      const int r = cs_ntype(path, 0, type, type ? static_cast<int>(tn) : 0, creator,
                             creator ? static_cast<int>(cn) : 0);
      if (r == 68) keep_error(errno);
      return reply_code(r);
    }
    case code::NReadType: {
      const char* path = k.GetCStringData(0);
      // Zeroed so that a request without a path is answered with 20 zero bytes instead of whatever
      // lay on the stack.
      uint8_t buffer[nreadtype_room + 1] = {};
      int type = 0, creator = 0;
      const int r = path ? cs_nreadtype(path, 0, buffer, &type, &creator, nreadtype_room) : 68;
      if (r == 68) keep_error(errno);
      const int32_t result = r, t = type, cr = creator;
      k.OpenResponse(0);
      k.AppendPacketData(link_integer, &result);
      k.AppendPacketBlob(reinterpret_cast<const char*>(buffer), type_bytes);
      k.AppendPacketData(link_integer, &t);
      k.AppendPacketData(link_integer, &cr);
      k.ReturnOK();
      return;
    }
    case code::Lock: {
      const int32_t fd = k.GetIntegerData(0);
      const int32_t a = k.GetIntegerData(1), b = k.GetIntegerData(2), d = k.GetIntegerData(3), e = k.GetIntegerData(4);
      if (!descriptor_known(fd)) return reply_code(-1);
      char message[512] = {};
      const int32_t r = cs_lock(fd, 0, a, b, d, e, message);
      k.OpenResponse(0);
      k.AppendPacketData(link_integer, &r);
      if (r == lock_message_code) send_string(message);
      k.ReturnOK();
      return;
    }
    default:
      k.OpenResponse(0);
      k.ReturnError(link::unknown_code_error);
      return;
  }
}

}  // namespace kova
