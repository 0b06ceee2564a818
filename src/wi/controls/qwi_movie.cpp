// The Movie object (see the header).
#include "wi/controls/qwi_movie.h"

#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
// Runs a movie in a component widget and leaves the playing to the backend's movie interface. The
// object itself keeps only the style and whether the user stopped the movie; mode, position and
// length are asked of the player each time. Setting the file goes through open(), which loads the
// movie, fits the pane and goes to the start. Play, stop and rewind are carried out by reading
// their properties. When the player gives notice, OnNotifyHandler either starts it again or lets
// it rest, and raises the stop event in both cases.
constexpr int32_t where = 1;
constexpr int32_t size = 3;
constexpr int32_t extent = 4;
constexpr int32_t visible = 6;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t file = 18;
constexpr int32_t playing = 27;
constexpr int32_t movieref = 30;
constexpr int32_t position = 40;
constexpr int32_t volume = 41;
constexpr int32_t anchors = 73;
constexpr int32_t align = 74;
constexpr int32_t range = 79;
constexpr int32_t hide = 272;
constexpr int32_t play = 276;
constexpr int32_t rewind = 278;
constexpr int32_t show = 280;
constexpr int32_t stop = 281;
constexpr int32_t preview = 289;
constexpr int32_t poster = 290;
}  // namespace pid

constexpr int32_t on_stop = 21;
// Covers the loop bit as well, so a style that loops never shows the controller.
constexpr int32_t controller_bits = 3;
constexpr int32_t loop_bit = 2;
// Labels and four-character file types in turn, split by bars.
constexpr char movie_filter[] = "Movies|MooV|All files|****";
constexpr int dialog_cancelled = 1;

namespace mode {
// The player's mode numbers that playing() tells apart; any other number makes it answer -1.
constexpr int32_t stopped = 1, playing = 2, open = 6, controller = 7;
}

using M = qwi_movie_setting;

// The answer of properties that are read for their action and have no value to give.
std::vector<uint8_t> empty_matrix() { return ints_image({}, {0, 0}); }

}  // namespace

QwiMovie::QwiMovie(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  class_id_ = qcls::movie;
  make_widget(qwi_widget_kind::component);
  // A Movie that gets past the check below has both pointers, and the methods here use them
  // without testing.
  movies_ = gui_ ? gui_->movies() : nullptr;
  // The movie is the widget's: without one there is no Movie.
  if (!widget_ || !movies_) throw qerr::nonce;
}

void QwiMovie::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  // Cleared after the base's entries, so it stays off whatever they set.
  props[prop::font] = false;
  for (int32_t id : {pid::file, pid::playing, pid::style, pid::range, pid::position, pid::movieref, pid::volume,
                     pid::play, pid::stop, pid::rewind, pid::preview, pid::poster})
    props[id] = true;
  events[on_stop] = true;
}

void QwiMovie::OnNotifyHandler() {
  // The rewind must come first, since the movie may stand at its end. stoppedByUser keeps a
  // looping movie from starting again after a stop; play() clears it.
  if ((style & loop_bit) && !stoppedByUser) {
    movies_->command(widget_, qwi_movie_command::rewind);
    movies_->command(widget_, qwi_movie_command::play);
  }
  CheckUserEvent(on_stop);
}

void QwiMovie::controller_rule() {
  // The controller shows only while the widget is visible and both low style bits are 0: styles 0
  // and 4 show it, 1, 2 and 3 do not. Call this after visibility has changed, as it reads the
  // widget's present state.
  const bool shown = gui_->visible(widget_) && (style & controller_bits) == 0;
  movies_->set_setting(widget_, M::player_visible, shown ? 1 : 0);
}

int QwiMovie::playing() const {
  switch (setting(M::mode)) {
    case mode::playing: return 1;
    case mode::stopped:
    case mode::open: {
      const int32_t at = setting(M::position);
      // With a length of 600, position 600 gives 2, position 0 gives 0 and position 250 gives 1.
      // The end is tested first, so a movie of length 0 counts as finished.
      if (at == setting(M::length)) return 2;
      return at == 0 ? 0 : 1;
    }
    case mode::controller: return -2;
    default: return -1;
  }
}

int QwiMovie::play() {
  if (no_movie()) return -1;
  // A movie at its end is not started and not rewound; the caller gets 2 and has to rewind first.
  // Otherwise the answer is 1 if the player really is in playing mode after the command, and -1 if
  // not.
  if (setting(M::position) == setting(M::length)) return 2;
  stoppedByUser = false;
  movies_->command(widget_, qwi_movie_command::play);
  return setting(M::mode) == mode::playing ? 1 : -1;
}

int QwiMovie::open(const uint8_t* value) {
  // An empty value of this rank asks the user with a file dialog. Cancelling is no error and
  // leaves the present movie alone.
  if (sub_rank4(value) == 4 && sub_count(value) == 0) {
    std::string chosen;
    const int rc = movies_->choose_file(widget_, movie_filter, &chosen);
    if (rc == dialog_cancelled) return 0;
    if (rc != 0) return qerr::no_memory;
    movies_->set_file_name(widget_, chosen);
  } else {
    const uint32_t n = uint32_t(sub_length(value));
    std::vector<char> b(n + 1, 0);
    if (const int rc = get_translated_text(value, b.data(), n > 0 ? n - 1 : 0)) return rc;
    movies_->set_file_name(widget_, b.data());
  }
  movies_->command(widget_, qwi_movie_command::open);
  // The command gives no result that is looked at here, so the mode tells whether it worked: below
  // 1 there is no usable movie.
  if (setting(M::mode) < 1) return qerr::no_memory;
  // The fitting changes the pane, so the geometry is pulled after it, not before.
  movies_->fit_pane_to_movie(widget_);
  pull_geometry();
  movies_->set_setting(widget_, M::position, 0);
  return 0;
}

int QwiMovie::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::file:
      if (no_movie()) return deliver(result, space, text_image(""));
      return deliver(result, space, text_image(display_to_internal(movies_->file_name(widget_).c_str())));
    case pid::style: return deliver(result, space, ints_image({style}, {}));
    case pid::range:
      return deliver(result, space, ints_image({0, no_movie() ? 0 : setting(M::length)}, {2}));
    case pid::position: return deliver(result, space, ints_image({no_movie() ? 0 : setting(M::position)}, {}));
    case pid::playing: return deliver(result, space, ints_image({playing()}, {}));
    case pid::volume: return deliver(result, space, floats_image({movies_->volume(widget_)}, {}));
    case pid::movieref: return deliver(result, space, ints_image({setting(M::movie_ref)}, {}));
    case pid::play: return deliver(result, space, ints_image({play()}, {}));
    case pid::stop:
      // Set before the command, so that a notice arriving while the player stops does not set a
      // looping movie going again.
      stoppedByUser = true;
      if (!no_movie()) movies_->command(widget_, qwi_movie_command::stop);
      return deliver(result, space, empty_matrix());
    case pid::rewind:
      if (!no_movie()) movies_->command(widget_, qwi_movie_command::rewind);
      return deliver(result, space, empty_matrix());
    case pid::preview:
    case pid::poster:
      movies_->command(widget_, id == pid::preview ? qwi_movie_command::preview : qwi_movie_command::poster);
      return deliver(result, space, empty_matrix());
    case pid::show:
    case pid::hide: {
      if (const int rc = QwiVisctrl::GetProperty(id, result, space)) return rc;
      // Comes after the base has shown or hidden the widget, because the rule depends on the new
      // visibility.
      controller_rule();
      return deliver(result, space, empty_matrix());
    }
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiMovie::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case pid::file: return open(value);
    case pid::style:
      if (const int rc = get_one_integer(value, &v)) return rc;
      style = v;
      // Styles 0 and 4 turn the controller on, 1 to 3 turn it off.
      movies_->set_setting(widget_, M::use_controller, (v & controller_bits) == 0);
      return 0;
    case pid::position:
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (!no_movie()) movies_->set_setting(widget_, M::position, v);
      return 0;
    case pid::volume: {
      double f[2] = {0, 0};
      uint32_t n = 0;
      // More than one number is a length error, while an empty value passes this test and ends as
      // a domain error through n == 0. Both ends of the range -1 to 1 are allowed.
      if (sub_count(value) > 1) return qerr::length;
      if (get_n_floats(value, f, 1, &n) != 0 || n == 0) return qerr::domain;
      if (f[0] < -1 || f[0] > 1) return qerr::domain;
      movies_->set_volume(widget_, f[0]);
      return 0;
    }
    case pid::visible: {
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      controller_rule();
      return 0;
    }
    // The player is placed by a call of its own, so it has to follow once the base has moved or
    // resized the widget. Anchors and alignment below work the same way, and if the base refuses
    // the value the player is not touched.
    case pid::where:
    case pid::size:
    case pid::extent: {
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      movies_->place_player(widget_);
      return 0;
    }
    case pid::anchors: {
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      movies_->bind_player(widget_);
      return 0;
    }
    case pid::align: {
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      movies_->align_player(widget_);
      return 0;
    }
    case pid::colour: {
      int32_t fore = 0, back = 0;
      return DecodeColourProperty(value, &fore, &back);
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

namespace {
QwiObj* make_movie(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiMovie(task, name, parent);
}
}  // namespace

// Has to run before a Movie can be made through the table.
void install_movie_controls() { QwiSystem::makers[qcls::movie] = make_movie; }

}  // namespace kova
