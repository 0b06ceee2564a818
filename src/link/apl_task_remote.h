// The front end's proxy for an interpreter in another process, reached over
// the front-end link.
//
// The windows treat it as any task: each of its workspace operations (on
// the main side) is one request of the 1000 series and its reply. Its own
// fiber runs no interpreter: it starts the remote one (1002) and then serves
// the interpreter's requests of the 2000 series (`DispatchAPL`): session
// output and input, ⎕CC and the cursor, editors and charts through the
// session, ⎕WI properties through the task's routing, host commands and
// external calls, and the files the interpreter keeps on this machine.
//
// Texts and arrays that the operations give back point into the link's last
// reply and stay valid until the next exchange. An `array_ref` of this task
// is the offset of such an array in the link's receive buffer (`array_at`).
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host_links.h"
#include "core/workspace.h"
#include "link/apl_link.h"
#include "task/apl_task.h"

namespace kova {

// What `GetNameInformation` fills: the nine integers of the reply in their
// order, the text, and the value when it was asked for (`want_value`).
struct remote_name_information {
  int32_t values[9] = {};
  std::string text;
  bool want_value = false;
  const uint8_t* value = nullptr;  // inside the reply
};

class APLTaskRemote : public apl_task {
 public:
  // Connects to the interpreter at host:port (12 attempts, then the
  // handshake); a failure throws the link (`APLLink*`) out of the constructor.
  APLTaskRemote(const char* host, int port);
  // Over a link already connected and trusted (tests).
  APLTaskRemote(std::unique_ptr<APLLink> link, const char* host);
  ~APLTaskRemote() override;

  APLLink& link() { return *link_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  int pending_print_width() const { return pending_pw_; }
  int last_file_error() const { return last_file_error_; }
  // The array of an `array_ref` this task gave, or null.
  const uint8_t* array_at(array_ref ref) const;
  // Where ⎕NA calls the interpreter asks for run (2023); by default the
  // external-call layer of this process, made at the first call.
  void set_external_calls(external_calls* calls) { externals_ = calls; }

  // --- The fiber ---------------------------------------------------------------------
  void Run() override;
  void StartAPL(const std::string& start_workspace) override;
  // Serves one request of the interpreter and sends its reply.
  void DispatchAPL(CSCommand* packet);
  // Waits for the interpreter's next request (sending an interrupt asked for
  // meanwhile as an attention packet) and serves it; false after 2000.
  bool ServeNext();

  // --- The task operations (main side) --------------------------------------------
  void AllocateTaskMemory(double size) override;
  double GetTaskSize() override;
  int ExecuteInputLine(const uint8_t* line, size_t length) override;
  bool WSNotEmpty() override;
  void GetWSName(std::string& out) override;
  uint16_t GetWSState() override;
  int GetQuadPW() override;
  void SetQuadPW(int width) override;
  int GetQuadIO() override;
  const char* GetTimeFormat() override;
  int CountNames(int kind, int* second) override;
  int ListNames(int kind, char* buffer, int size, int width, int count) override;
  // `time` is eight 16-bit words: year, month, day of the week, day, hour,
  // minute, second, milliseconds.
  int GetObject(const char* name, int option, char** text, int* length, void* time) override;
  int PutObject(const char* name, int option, int* second, char* text) override;
  int AssignVariable(array_ref value, const char* name, int option) override;
  int AssignVariable(const uint8_t* value, const char* name, int option) override;
  int CountSymbols() override;
  void OpenSymbolTable() override;
  void CloseSymbolTable() override;
  symbol_ref GetNextSymbol() override;
  symbol_ref FindSymbol(const uint8_t* name, size_t length) override;
  void GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out) override;
  int GetSymbolType(symbol_ref entry) override;
  int GetFunctionFlags(symbol_ref entry) override;
  bool CanChartSymbol(symbol_ref entry) override;
  bool CanEditSymbol(symbol_ref entry) override;
  bool CheckQuadLXDefined() override;
  int GetStopLines(const char* name, bool* stops, int size) override;
  int SetStop(const char* name, int line, bool on) override;
  void SetStepMode(int mode) override { step_mode_ = mode; }
  bool IsSIDamaged() override;
  std::string GetSI(int level, bool a, bool b) override;
  int GetQuadMountWidth() override;
  void GetQuadMount(char* out) override;
  void SetQuadMount(const char* text) override;
  bool GetExternalFunctionDescriptor(symbol_ref entry, char* out, int size) override;
  char* GetSymbolDisplay(symbol_ref entry, int* code) override;
  char* GetNameDisplay(const char* name, int* code) override;
  array_ref GetSymbolWSEntry(symbol_ref entry) override;
  array_ref GetNameWSEntry(const char* name) override;
  const uint8_t* ArrayBytes(array_ref array) override;
  int GetArrayExport(array_ref array, int format, char** data, unsigned int* length, char* options) override;
  int GetArrayExport(const uint8_t* array, int format, char** data, unsigned int* length, char* options) override;
  uint32_t GetSymbolTypeRank(symbol_ref entry) override;
  void SetAttnPending(bool on) override;
  int GetVariablePropertiesText(const char* name, char** first, char** second, char** third, bool flag) override;
  array_ref GetClassMemberList(symbol_ref entry) override;
  int CreateEmptyClass(const char* name, const char* base) override;
  array_ref GetNamedClassProperty(const char* class_name, const char* member, char* byte) override;
  array_ref GetNamedInstanceProperty(const char* name, long object) override;
  int GetMemberDetails(const char* name) override;
  int SetMemberDetails(const char* name, unsigned char details) override;
  int ReparentClass(const char* class_name, const char* base) override;
  int EraseNamedMember(const char* class_name, const char* member) override;
  int GetObjectClassName(long object, char* name) override;
  int GetFixTime(const char* name, int* first, int* second) override;
  // `details` is a remote_name_information.
  int GetNameInformation(const char* name, void* details) override;
  virtual int MakePackagedWS(const char* path);

  // Run on the main side by `Synchronize`: the session's error colour on
  // when the request code is not 0.
  void GUISetErrorColour();

  // The handles the front end gave out for the interpreter's files.
  size_t open_streams() const { return streams_.size(); }
  size_t open_descriptors() const { return descriptors_.size(); }

 private:
  void init();
  // One exchange: the request is built; true for a 3000 reply.
  bool call();
  void send_string(const char* s);
  array_ref ref_of(const uint8_t* array) const;
  array_ref wsentry_reply(int item);
  // The session output held back: the blanks after the last line end, a
  // prompt when an input request follows.
  void flush_held(bool as_prompt);
  void serve_session(CSCommand* packet);
  void serve_input();
  void serve_files(LINK_COMMAND_CODE code);
  void reply_code(int32_t code);
  void reply_codes(int32_t a, int32_t b);
  std::FILE* stream_of(int32_t handle) const;
  int32_t issue_stream(std::FILE* f);
  bool descriptor_known(int32_t fd) const { return descriptors_.count(fd) != 0; }
  void keep_error(int error);

  std::unique_ptr<APLLink> link_;
  std::string host_;
  int port_ = 0;
  int last_file_error_ = 0;
  int pending_pw_ = -1;
  int chart_io_ = -1;
  std::string ws_name_;
  std::vector<uint8_t> held_;  // blanks after the last line end of the output
  bool ending_ = false;         // 1003 went out: the interpreter's close is its end
  bool serving_contents_ = false;  // a ⎕WI call for the property "contents" is being served
  external_calls* externals_ = nullptr;
  std::unique_ptr<external_calls> own_externals_;
  // The front end has no workspace of its own: a small one stands in for the
  // call's (a buffer overrun found after the call dumps and clears it).
  std::unique_ptr<ws_context> scratch_ws_;
  std::vector<uint8_t> chart_first_, chart_second_;
  std::map<int32_t, std::FILE*> streams_;
  int32_t next_stream_ = 1;
  std::map<int32_t, bool> descriptors_;
  DIR* dir_ = nullptr;  // the listing of 2035 to 2037
};

}  // namespace kova
