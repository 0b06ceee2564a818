// The interpreter's links to what runs outside it, each an object of the
// interpreter's context that the layer serving it puts in place:
//
// - `host_channel` (`ws_context::channel`): logical unit 1000, the host
//   channel. Its components are the host's devices: 15 the window objects'
//   event queue and 21 their properties and methods (⎕WI, ⎕WE, ⎕EV), the
//   others windows, menus, clipboard and the like. The file primitives
//   reach it too, for logical unit 1000.
// - `external_calls` (`ws_context::externals`): the functions of host
//   libraries that ⎕NA defines.
//
// Neither is ever null. Until the interpreter start puts its own in place
// (session/host_channel.h, session/external_call.h), the defaults answer 24 (NONCE ERROR),
// except that the channel answers 88 (LOGICAL UNIT NOT FOUND) for every
// component but the window objects' two: no host device is there.
//
// Arrays cross these links as complete array images, the form a heap block
// has: a first word 0, the total length in bytes (a multiple of 4), the type
// byte and rank × 4 (u16 at + 10), the shape, the data. A value handed to a
// link is only read during the call. An answer is written at the start of
// the space given (the free space above the heap) and must fit it; the
// interpreter checks every answer as the workspace loader checks an array
// before it adopts it (sysfn/host_results.h).
#pragma once

#include <cstdint>

namespace kova {

struct ws;

namespace hostch {
constexpr int ok = 4;        // a channel call succeeded
constexpr int failed = 0;    // it failed: the error code is in its code word
constexpr int32_t nonce = 24;
constexpr int32_t unit_not_found = 88;
constexpr int32_t unit = 1000;      // the logical unit of the channel
constexpr int32_t events = 15;      // component: the window objects' event queue
constexpr int32_t properties = 21;  // component: window-object properties and methods
}  // namespace hostch

struct host_channel {
  virtual ~host_channel() = default;

  // Read request `code` of `component`, with the device's two words `a`
  // and `b`: the answer is written as an array image at `result`, at most
  // `space` bytes. Returns hostch::ok, or hostch::failed with the error
  // code (an interpreter error code: 12 DOMAIN ERROR, 24 NONCE ERROR ...)
  // left in `code`.
  virtual int rd1000(int32_t component, int32_t& code, int32_t a, int32_t b, uint8_t* result, uint32_t space,
                     ws* w) {
    (void)a, (void)b, (void)result, (void)space, (void)w;
    code = no_device(component);
    return hostch::failed;
  }
  // Write request `code` of `component` with the array image `value` of
  // `length` bytes; the same answers.
  virtual int wr1000(int32_t component, int32_t& code, int32_t a, int32_t b, const uint8_t* value, uint32_t length,
                     ws* w) {
    (void)a, (void)b, (void)value, (void)length, (void)w;
    code = no_device(component);
    return hostch::failed;
  }

  // The workspace was cleared or another one loaded: state that names
  // anything inside the old workspace goes.
  virtual void workspace_replaced() {}

  // The current-event marker: ¯1 while ⎕WE waits, 1 while a handler taken
  // from the event queue runs, another value while the external-object
  // layer runs one of its events. The event names (⎕EVN, ⎕EVT, ⎕WSELF,
  // ⎕WARG) read it.
  int32_t current_event = 0;

 protected:
  static int32_t no_device(int32_t component) {
    return component == hostch::events || component == hostch::properties ? hostch::nonce : hostch::unit_not_found;
  }
};

struct external_calls {
  virtual ~external_calls() = default;

  // Calls the external function that `descriptor` (`length` internal
  // characters: result type, library|function, argument types) names, with
  // the argument array images `left` and `right` (null when absent).
  // Returns 0 with the result written as an array image at `space` (at
  // most `size` bytes), 1 when the function gives no result, or an
  // interpreter error code.
  virtual int32_t execute_external(const uint8_t* left, const uint8_t* right, const uint8_t* descriptor,
                                   uint32_t length, uint8_t* space, uint32_t size, ws* w) {
    (void)left, (void)right, (void)descriptor, (void)length, (void)space, (void)size, (void)w;
    return hostch::nonce;
  }

  // The workspace was cleared or another one loaded: the calls prepared for
  // its descriptors and the libraries they opened go.
  virtual void workspace_replaced() {}
};

}  // namespace kova
