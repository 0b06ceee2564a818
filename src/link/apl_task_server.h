// The interpreter side of the front-end link: a local task whose session is
// a front end in another process. Everything the interpreter shows or asks
// of its user becomes a request 2000 to 2053 over the link (output in 2005,
// a line through 2004 and the 1004 that answers it, ⎕CC, the cursor, the
// editors, charts, ⎕WI, the files of the user's machine); while the
// interpreter waits for a line or for an editor to close, the task serves
// the front end's requests 1000 to 1055 (`DispatchFrontEnd`) by calling its
// own operations.
//
// What comes from the front end is outside input: handles are accepted only
// when they name an entry of the user's part of the symbol table, buffers
// whose size the peer gives are capped, and arrays are never sent back when
// they are longer than `link::max_array_bytes`.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "link/apl_link.h"
#include "task/apl_task.h"

namespace kova {

class APLTaskServer : public apl_task_local {
 public:
  // A task with memory of its own, started by the front end's 1002.
  APLTaskServer(interpreter_entry* entry, start_settings settings);
  // A task serving an interpreter whose memory another owns (tests).
  explicit APLTaskServer(ws* w);
  ~APLTaskServer() override;

  APLLink& link() { return *link_; }

  // The fiber's body: serves the front end until its 1002 starts the
  // interpreter. A failure of the link ends the task with status 1.
  void Run() override;
  bool link_failed() const { return link_failed_; }

  // --- Session contact over the link ---------------------------------------------
  void StartAPL(const std::string& start_workspace) override;
  void GetInitialSettings();
  void EndAPLTask() override;
  bool IsLocalServer() const { return local_server_; }
  int CountTasks() override { return 1; }
  void CheckFrontEndAttention() override { check_front_end_attention(); }
  bool check_front_end_attention();

  int CGet() override;
  void GetCurLine(const uint8_t** line, size_t* length) override;
  int CSend(int c) override;
  void ASCIILineSend(const uint8_t* text, size_t length) override;
  void LineSend(const uint8_t* text, size_t length) override;
  int32_t Linein(const uint8_t** line, int32_t* length) override;
  void FlushBuffer() override;

  void QuadCC() override;
  void CursorAdd() override;
  const int32_t* GetCursorAddress() override;
  void FunctionStopped() override;
  void NewWSID() override;
  void StartFSE() override;
  void QuickChart() override;
  void OpenPendingWindow() override;
  void QwiGetProperty() override;
  void QwiSetProperty() override;
  virtual void SetErrorColour(bool on);
  virtual int QuadHC(int value);
  int R1000Events(long first, long second, long third, uint8_t* result, long room);
  int QWSelfRead(uint8_t* result, long room);
  int CheckVisibleWindow(const char* name, uint8_t* result, long room);
  int SetPFKey(int key, const uint8_t* text);
  int GetPFKey(int key, uint8_t* result, long room);
  int ExecuteExternal(const uint8_t* first, const uint8_t* second, const char* text, uint8_t* result, long room);
  int ExecuteCommand(const char* command, char* output, long size, int option);

  // --- task_io: the session services that go to the front end -----------------
  int quadcc(int32_t code) override;
  int cursor_add(int32_t column, int32_t line) override;
  void cursor_x(int column) override;
  int quadhc(int32_t code, int32_t* answer) override;
  int qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result,
                       uint32_t space) override;
  int qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value) override;
  // The event services are the front end's: its System object holds the queue.
  int qwi_events_read(int32_t request, int32_t a1, int32_t a2, uint8_t* result, uint32_t space) override {
    return R1000Events(request, a1, a2, result, space);
  }
  int qwi_self_read(uint8_t* result, uint32_t space) override { return QWSelfRead(result, space); }
  int qwi_check_visible(const char* first, uint8_t* result, uint32_t space) override {
    return CheckVisibleWindow(first, result, space);
  }

  // --- The front end's requests --------------------------------------------------
  // Serves one request (the packet last received): one reply for each.
  void DispatchFrontEnd(CSCommand* packet);
  // The entry of a handle from the front end: 0 for 0; -1 for a value that
  // is no entry of the user's part of the symbol table.
  int64_t entry_of_handle(uint32_t handle) const;

  // --- Files on the front end's machine ------------------------------------------
  int OpenFile(const char* path, const char* mode, int* handle);
  int ReadFile(int handle, unsigned long count, char* destination);
  int WriteFile(int handle, unsigned long count, const char* source);
  int SeekFile(int handle, long position);
  int CloseFile(int handle);
  int DeleteFile(const char* path);
  int ReadWS(const char* name, unsigned long size, char* destination);
  long SizeWS(const char* name);
  int DeleteWS(const char* name);
  int WriteWS(const char* name, unsigned long size, const unsigned char* source);
  int ReadSeq(unsigned long count, char* destination) { return ReadFile(sequential_file_, count, destination); }
  int WriteSeq(unsigned long count, const char* source) { return WriteFile(sequential_file_, count, source); }
  int CreateSeq(const char* path) { return OpenFile(path, "wb", &sequential_file_); }
  int OpenSeq(const char* path) { return OpenFile(path, "rb", &sequential_file_); }
  int CloseSeq();
  int OpenDir(const char* path);
  int GetNextWS(char* buffer, char kind);
  void CloseDir();
  void ErrorText(char* buffer, int size);
  int QuadLib(const char* path, unsigned char flag, uint8_t* result, long room);
  int Create(const char* path, int mode);
  int Open(const char* path, int flags, int mode);
  int Close(int descriptor);
  int Remove(const char* path);
  long LSeek(int descriptor, long offset, int whence);
  long Read(int descriptor, void* buffer, long count);
  long Write(int descriptor, const void* buffer, long count);
  int Rename(const char* from, const char* to);
  int Resize(int descriptor, long first, long second);
  int NType(const char* path, const char* type, int type_length, const char* creator, int creator_length);
  int NReadType(const char* path, char* buffer, int* type, int* creator, long room);
  int Lock(int descriptor, int a, int b, int c, int d, char* message);

  // The error number the file operations leave: -2 marks the front end's
  // text (`ErrorText` fetches it), -1 a message copied from it.
  int file_error() const { return file_error_; }
  int32_t sequential_file() const { return sequential_file_; }

  // What 2001 brought.
  std::string library_[10];
  std::string client_home_, client_system_;
  char client_separator_ = ':';

  // A piece of a bulk transfer: each fits the link's default buffer.
  static constexpr unsigned long transfer_piece = 1052672;

 protected:
  // The request to the front end: opened, items appended by the caller.
  void open(LINK_COMMAND_CODE code, int size = 0);
  // Sends the request opened and waits for its reply; attention from the
  // reply. The reply's first integer (its error code for a 3001).
  int32_t exchange(bool attention = true);
  // Opens the reply with the array (an offset in the workspace, 0 none), or
  // a null item when it is longer than the link carries.
  void reply_array(uint32_t array);

 private:
  int array_on_zero(uint8_t* result, long room);
  void serve(CSCommand* packet);
  // A file request's ending: an interrupt noticed in the reply.
  bool interrupted_reply();
  // A native request's answer: -1 (the error number -2) when it failed.
  int32_t native_result(int32_t r);

  std::unique_ptr<APLLink> link_;
  int32_t sequential_file_ = -1;
  bool local_server_ = false;
  bool link_failed_ = false;
  int file_error_ = 0;
  std::vector<uint8_t> reply_text_;  // GetCurLine's line
};

// The length word of an array block.
inline uint32_t array_block_length(const uint8_t* a) {
  uint32_t n;
  std::memcpy(&n, a + 4, 4);
  return n;
}

// The server task that runs now, or null (on the main side, or another kind).
APLTaskServer* current_server_task();

// The plain entry points of the interpreter's file code for a server task:
// each reaches the current server task, and without one gives its answer
// and sends nothing.
int remote_read_ws(const char* name, unsigned long size, char* destination);
long remote_size_ws(const char* name);
int remote_write_ws(const char* name, unsigned long size, const unsigned char* source);
int remote_delete_ws(const char* name);
int remote_opendir(const char* path);
int remote_get_next_ws(char* buffer, char kind);
int remote_quadlib(const char* path, unsigned char flag, uint8_t* result, long room);
int remote_read_seq(unsigned long count, char* destination);
int remote_write_seq(unsigned long count, const char* source);
int remote_close_seq();
int remote_create_seq(const char* path);
int remote_open_seq(const char* path);
int remote_create(const char* path, int mode);
int remote_open(const char* path, int flags, int mode);
int remote_close(int descriptor);
int remote_remove(const char* path);
long remote_lseek(int descriptor, long offset, int whence);
long remote_read(int descriptor, void* buffer, long count);
long remote_write(int descriptor, const void* buffer, long count);
int remote_rename(const char* from, const char* to);
int remote_resize(int descriptor, long first, long second);
int remote_ntype(const char* path, const char* type, int type_length, const char* creator, int creator_length);
int remote_nreadtype(const char* path, char* buffer, int* type, int* creator, long room);
int remote_lock(int descriptor, int a, int b, int c, int d, char* message);

}  // namespace kova
