// One end of the front-end link: a TCP socket, the send buffer in which the
// next packet is built and the receive buffer that holds the last packet
// received. The front end's remote task and the interpreter's server task
// each own one.
//
// The exchange: a side that wants something opens a request, appends its
// items, sends it and waits for the reply (`SendRequest`); a side that waits
// for work takes the next request (`AwaitCommand`) and answers it with one
// reply (`OpenResponse` ... `ReturnOK` or `ReturnError`). Attention travels
// outside this, as header-only packets or a flag bit on a reply.
//
// Every failure of the link throws the link itself (`APLLink*`): a socket
// that fails or closes, a packet from the peer that is not sound, an item of
// another type than the reader asks for, an item that does not fit.
//
// Waits: on a task's fiber a wait polls in short slices and yields between
// them, so that other tasks and the main side run; on the main side (the
// remote task's operations are called from there) a wait gives up after
// 30 seconds, and the link has failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/link_packet.h"

namespace kova {

// The secret both ends of a link share (link_handshake.h).
using link_token = std::array<uint8_t, 32>;

class APLLink {
 public:
  APLLink();
  virtual ~APLLink();
  APLLink(const APLLink&) = delete;
  APLLink& operator=(const APLLink&) = delete;

  // --- Connection --------------------------------------------------------------------
  // The front end's connection: up to 12 attempts a second apart, then the
  // mutual handshake with the token of the settings folder.
  void Connect(const char* host, int port);
  void Connect(const char* host, int port, const link_token& token);
  // Takes a connected socket (the interpreter side, after its handshake).
  void Attach(int socket);
  void Disconnect();
  int socket() const { return socket_; }

  // --- Building and sending ----------------------------------------------------------
  void OpenRequest(LINK_COMMAND_CODE code, int size);
  void OpenResponse(int size);
  void AppendPacketData(LINK_PARAM type, const void* data);
  void AppendPacketBlob(const char* data, unsigned int length);
  // The data of item `index` placed as if every earlier item were 24 bytes,
  // marked null; `room` the bytes from there to the buffer's end less 8.
  uint8_t* AllocateParameterBuffer(int index, int* room);
  void AppendParameterSize(LINK_PARAM type);
  void AppendBlobSize(unsigned int length);
  void SendRequest();
  void ReturnOK();
  void ReturnError(int code);
  void CloseRequest() {}
  void CloseResponse();
  void SendData();

  // --- Receiving and reading ---------------------------------------------------------
  void WaitForData();
  CSCommand* AwaitCommand();
  // True when the start of a packet has come (read ahead, or readable on
  // the socket within `timeout_ms`); a hang-up counts, for the read to tell.
  bool DataWaiting(int timeout_ms);
  int ItemCount() const;
  int32_t GetIntegerData(int i);
  uint32_t GetHandleData(int i);
  double GetDoubleData(int i);
  const char* GetCStringData(int i);
  const uint8_t* GetWSEntryData(int i);
  const uint8_t* GetBlobData(int i, unsigned int* length);
  int TransferWSEntry(int i, uint8_t* destination, long room);
  bool HadInterrupt() const;
  int GetRemoteProtocolVersion() const { return peer_version_; }
  // A peer whose packets say it has 8-byte pointers.
  bool peer_is_64_bit() const { return peer_is_64_bit_; }

  // --- Attention and the version test ------------------------------------------------
  void SendAttentionPacket();
  bool CheckAttentionPacket();
  bool LinkImplementsService(LINK_COMMAND_CODE code) const;

  // --- What the tests and the handshake reach ----------------------------------------
  const CSCommand* received() const { return reinterpret_cast<const CSCommand*>(receive_); }
  CSCommand* sending() { return reinterpret_cast<CSCommand*>(send_); }
  const uint8_t* receive_buffer() const { return receive_; }
  const uint8_t* send_buffer() const { return send_; }
  int32_t receive_size() const { return receive_size_; }
  int32_t send_size() const { return send_size_; }
  bool receive_is_default() const { return receive_ == default_receive_; }
  bool send_is_default() const { return send_ == default_send_; }
  // Raw bytes on the socket, by the waits above; a failure throws.
  void send_bytes(const uint8_t* p, size_t n);
  void receive_bytes(uint8_t* p, size_t n);

  // The clock and the sleep of the waits and of `Connect`'s retries
  // (milliseconds; tests replace them; nullptr gives back the real ones).
  using clock_hook = int64_t (*)();
  using sleep_hook = void (*)(long ms);
  static void set_timing(clock_hook now, sleep_hook sleep);
  // A main-side wait gives up after this long.
  static constexpr int64_t main_side_limit_ms = 30000;
  static constexpr int connect_attempts = 12;

 private:
  [[noreturn]] void fail();
  void MaybeByteSwapHeader();
  void MaybeByteSwapParameters();
  void make_default_receive();
  void choose_send_buffer(int64_t size);
  void append_item(LINK_PARAM type, uint32_t count, const void* data, uint64_t n);
  const link_item* item(int i);
  void wait(short events, int64_t deadline);
  int64_t deadline() const;

  uint8_t* receive_ = nullptr;
  uint8_t* send_ = nullptr;
  int32_t receive_size_ = 0;
  int32_t send_size_ = 0;
  int socket_ = -1;
  int peer_version_ = 0;
  uint8_t* default_receive_ = nullptr;
  uint8_t* default_send_ = nullptr;
  bool peer_is_64_bit_ = false;
  int64_t deadline_ = -1;  // the end of the main-side exchange under way (-1: none)
  // Bytes read beyond what was asked for: the start of the next packet.
  static constexpr size_t read_ahead_size = 16384;
  std::unique_ptr<uint8_t[]> ahead_;
  size_t ahead_at_ = 0, ahead_end_ = 0;
};

// The interpreter side's listening socket: 127.0.0.1 only.
extern int listener_socket;
// 0, or -1 when the socket cannot be made, bound or listened on. Port 0
// lets the system choose (`listener_port` tells which).
int open_listener(int port);
int listener_port();
// A connected socket, or -1 when none came within a second.
int wait_for_client_connection();
void close_listener();

}  // namespace kova
