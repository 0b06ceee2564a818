#include "files/cf_recovery.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/supervisor.h"
#include "core/task_io.h"
#include "files/cf_access.h"
#include "files/cf_errors.h"
#include "files/cf_host.h"
#include "files/cf_ties.h"

namespace kova {

using namespace cf;

void fercm(file_state& fs, int e, ws* w) {
  (void)w;
  // A failure inside the undo comes back here with its own number; the
  // undo state is clear by then, so that entry only closes and throws.
  if (fs.undo == undo::file_counted) {
    fs.undo = undo::none;
    frdftb(fs);
    if (fs.table().files > 0) fs.table().files -= 1;
    fwtftb(fs);
  }
  if (fs.undo == undo::component_counted) {
    fs.undo = undo::none;
    frdrcd(fs);
    if (fs.header().components > 0) fs.header().components -= 1;
    fwtrcd(fs);
  }
  file_close_or_unlock(fs);
  throw engine_error{e};
}

// --- ⎕FHOLD ------------------------------------------------------------------------

namespace {

void release_holds(component_files_state& files) {
  for (auto& s : files.slots) {
    if (s.tie != 0 && s.held) {
      int result = 0;
      host_unlock_afl(s.ref, &result);
    }
    s.held = false;
  }
  files.any_held = false;
}

// The pause after refused attempt k (0 to 19).
uint32_t hold_pause_ms(int k) {
  if (k < 5) return 1;
  if (k < 10) return (std::rand() & 15) + 1;
  if (k < 15) return (std::rand() & 127) + 1;
  return (std::rand() & 1023) + 1;
}

bool attention_pending(ws* w) {
  task_io* t = task_of(w);
  if (!t || sup_rd16(w, sup::attn_accept) == 0) return false;
  return t->check_event_attention() > 0;
}

}  // namespace

int comp_hold(const int32_t* ties, const int32_t* passnumbers, int32_t count, ws* w) {
  auto& files = get_task_component_files(w);
  release_holds(files);
  if (count < 1) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const int k = find_comp_tie(ties[i], files);
    if (k < 0) return cferr::not_in_system;
    const int32_t given = passnumbers ? passnumbers[i] : 0;
    if (files.slots[k].passnumber != given) return cferr::file_locked;
  }
  for (int attempt = 0;; attempt = (attempt + 1) % 20) {
    bool refused = false;
    for (int32_t i = 0; i < count && !refused; ++i) {
      comp_tie_slot& s = files.slots[find_comp_tie(ties[i], files)];
      if (s.exclusive || s.held) continue;
      // Two ties of this task on one file: the lock of the first holds the
      // file for both (a second lock would wait on the first for ever).
      if (!held_through_another_tie(files, s)) {
        const int r = host_lock_afl(s.ref, &files.last_error, 0);
        if (r == cfh::busy) {
          refused = true;
          break;
        }
        if (r != cfh::ok) {
          release_holds(files);
          return cferr::io_error;
        }
      }
      s.held = true;
      files.any_held = true;
    }
    if (!refused) return 0;
    release_holds(files);
    if (attention_pending(w)) return cferr::interrupt;
    retry_wait(task_of(w), hold_pause_ms(attempt));
  }
}

void comp_release_all(ws* w) {
  auto& files = get_task_component_files(w);
  if (files.any_held) release_holds(files);
}

// --- Holds recorded in the file --------------------------------------------------------

bool held_by_other(uint32_t holder, ws* w) { return holder != 0 && holder != current_user(w); }

}  // namespace kova
