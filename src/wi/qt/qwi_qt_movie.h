// The Movie's widget on the widget framework: a `TMovieShape` that gives the movie its
// place and size, with the `TMediaPlayer` that plays it beside it in the same view; the
// player goes with the pane, and its end-of-movie notice goes to the pane's object.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

class TControl;
class TMediaPlayer;

namespace kova {

qwi_movie_backend* qt_movies();
// The player of a Movie's pane; null for any other control.
TMediaPlayer* qt_movie_player(TControl* control);
// Enters the Movie's control with the backend.
void install_qt_movies();

}  // namespace kova
