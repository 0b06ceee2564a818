// The Movie's widget (see the header).
#include "wi/qt/qwi_qt_movie.h"

#include <unordered_map>

#include "platform/pane.h"
#include "widgets/controls/media_player.h"
#include "wi/controls/qwi_movie.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

// Builds the Movie's widget as a pane paired with a media player, and carries the Movie object's
// settings and commands to that player. The pane is the control the backend knows; each call finds
// it from the widget and reaches the player through it. Pane and player point at each other, and
// each destructor clears the other's pointer, so either may be destroyed first. Size and place
// belong to the pane and reach the player only when the backend is asked to place, bind or align
// it. The installer registers the factory under the Movie's class number.
constexpr int32_t movie_class = 10;
constexpr int32_t pane_width = 320, pane_height = 240;
constexpr int failed = 68, cancelled = 1;

struct movie_pane;

// The player knows its pane, so that whichever goes first the other hears of it.
struct movie_player final : TMediaPlayer {
  using TMediaPlayer::TMediaPlayer;
  // Only declared here, because its body writes to the pane, whose type is not complete until
  // further down.
  ~movie_player() override;
  movie_pane* pane = nullptr;
};

struct movie_pane final : TMovieShape {
  using TMovieShape::TMovieShape;
  ~movie_pane() override {
    if (player) {
      // Cleared before the delete, so that the player's destructor does not write back into a pane
      // that is itself being destroyed.
      player->pane = nullptr;
      delete player;
    }
  }
  movie_player* player = nullptr;
};

// When the player goes first, this leaves the pane with null, and the pane's destructor then has
// nothing to delete a second time.
movie_player::~movie_player() {
  if (pane) pane->player = nullptr;
}

// Null for a widget whose control is not a movie pane; the backend's methods then do nothing or
// return 0, an empty string or the failure code.
movie_pane* pane_of(qwi_widget* w) { return dynamic_cast<movie_pane*>(qt_widget_control(w)); }
TMediaPlayer* player_of(qwi_widget* w) {
  movie_pane* p = pane_of(w);
  return p ? p->player : nullptr;
}

// Movies are named to the program by small numbers, one for each movie opened.
int32_t movie_number(const LMovie* movie) {
  static std::unordered_map<const LMovie*, int32_t> numbers;
  static int32_t last = 0;
  if (!movie) return 0;
  // The counter moves only when the movie is new: the first gets 1, the second 2, and asking for
  // the first again gives 1. 0 is kept for no movie.
  auto [at, added] = numbers.try_emplace(movie, last + 1);
  if (added) ++last;
  return at->second;
}

class qt_movies_impl final : public qwi_movie_backend {
 public:
  int32_t setting(qwi_widget* w, qwi_movie_setting which) override {
    TMediaPlayer* p = player_of(w);
    if (!p) return 0;
    switch (which) {
      case qwi_movie_setting::mode: return p->Mode;
      case qwi_movie_setting::position: return p->Position;
      case qwi_movie_setting::length: return int32_t(p->Length);
      case qwi_movie_setting::use_controller: return p->UseMovieController ? 1 : 0;
      case qwi_movie_setting::player_visible: return p->Visible ? 1 : 0;
      case qwi_movie_setting::movie_ref: return movie_number(p->GetMovieRef());
    }
    return 0;
  }
  void set_setting(qwi_widget* w, qwi_movie_setting which, int32_t v) override {
    TMediaPlayer* p = player_of(w);
    if (!p) return;
    switch (which) {
      case qwi_movie_setting::position: p->Position = v; break;
      case qwi_movie_setting::use_controller: p->SetUseMovieController(v != 0); break;
      case qwi_movie_setting::player_visible: p->Visible = v != 0; break;
      // These three can be read but not set; a value given for them is ignored.
      case qwi_movie_setting::mode:
      case qwi_movie_setting::length:
      case qwi_movie_setting::movie_ref: break;
    }
  }
  void command(qwi_widget* w, qwi_movie_command c) override {
    TMediaPlayer* p = player_of(w);
    if (!p) return;
    switch (c) {
      case qwi_movie_command::open: p->Open(); break;
      case qwi_movie_command::play: p->Play(); break;
      case qwi_movie_command::stop: p->Stop(); break;
      case qwi_movie_command::rewind: p->Rewind(); break;
      case qwi_movie_command::poster: p->Poster(); break;
      case qwi_movie_command::preview: p->Preview(); break;
    }
  }
  std::string file_name(qwi_widget* w) override {
    TMediaPlayer* p = player_of(w);
    // Built from pointer and length, so the name does not end early at a zero byte.
    return p ? std::string(p->FileName.c_str(), size_t(p->FileName.Length())) : std::string();
  }
  void set_file_name(qwi_widget* w, const std::string& display) override {
    if (TMediaPlayer* p = player_of(w)) p->FileName = AnsiString(display.data(), int(display.size()));
  }
  double volume(qwi_widget* w) override {
    TMediaPlayer* p = player_of(w);
    return p ? p->GetVolume() : 0;
  }
  void set_volume(qwi_widget* w, double v) override {
    if (TMediaPlayer* p = player_of(w)) p->SetVolume(v);
  }
  // Only the pane changes size here; the player follows when place_player is called. A movie
  // rectangle from 10 to 170 across and 10 to 130 down makes the pane 160 by 120.
  void fit_pane_to_movie(qwi_widget* w) override {
    movie_pane* pane = pane_of(w);
    if (!pane || !pane->player) return;
    const TRect& r = pane->player->MovieRect;
    pane->Width = r.right - r.left;
    pane->Height = r.bottom - r.top;
  }
  void place_player(qwi_widget* w) override {
    movie_pane* pane = pane_of(w);
    if (!pane || !pane->player) return;
    TMediaPlayer* p = pane->player;
    p->Left = int32_t(pane->Left);
    p->Top = int32_t(pane->Top);
    p->Width = int32_t(pane->Width);
    p->Height = int32_t(pane->Height);
  }
  // Copies the pane's frame binding, so that both respond alike when the view around them is
  // resized.
  void bind_player(qwi_widget* w) override {
    movie_pane* pane = pane_of(w);
    if (!pane || !pane->player) return;
    SBooleanRect b;
    pane->GetFrameBinding(b);
    pane->player->SetFrameBinding(b);
  }
  void align_player(qwi_widget* w) override {
    movie_pane* pane = pane_of(w);
    if (pane && pane->player) pane->player->Align = int32_t(pane->Align);
  }
  // Needs only the pane, so a file can be chosen even after the player has gone. The two codes
  // tell the caller a cancelled dialog, 1, from a failure, 68.
  int choose_file(qwi_widget* w, const std::string& filter, std::string* chosen) override {
    movie_pane* pane = pane_of(w);
    if (!pane) return failed;
    return choose_open_file(pane, filter, chosen, cancelled, failed);
  }
};

// Pane and player get the same owner, which is why neither may count on outliving the other. They
// are linked before anything else is set.
TControl* make_movie(QwiVisbase* owner, TComponent* parent) {
  auto* pane = new movie_pane(parent);
  auto* player = new movie_player(parent);
  pane->player = player;
  player->pane = pane;
  pane->MovieObject = owner;
  // The player shares the pane's view.
  if (auto* c = dynamic_cast<TControl*>(parent)) {
    LView* view = nullptr;
    // Climbs from the parent's own pane to the nearest enclosing view. If the parent is no
    // control, or no view is found, the player's Parent is left unset.
    for (LPane* p = c->GetPaneObject(); p && !view; p = p->GetSuperView()) view = dynamic_cast<LView*>(p);
    if (view) player->Parent = view;
  }
  // The size has to be set before the player is placed, as its position is worked out from it.
  pane->Width = pane_width;
  pane->Height = pane_height;
  // Along the pane's bottom, centred across it.
  player->Top = int32_t(pane->Top) + int32_t(pane->Height) - int32_t(player->Height);
  // Half of the width left over goes on the left: a player 200 wide in the pane's 320 starts 60
  // in.
  player->Left = int32_t(pane->Left) + (int32_t(pane->Width) - int32_t(player->Width)) / 2;
  auto* object = dynamic_cast<QwiMovie*>(owner);
  // The object is captured once, as a plain pointer, so it has to remain valid for as long as the
  // player can send notices. An owner that is not a QwiMovie gives null, and the notice is
  // dropped.
  player->OnNotify = [object](TObject*) {
    if (object) object->OnNotifyHandler();
  };
  return pane;
}

}  // namespace

// One instance serves all Movies; it has no fields, and everything is looked up from the widget
// passed in.
qwi_movie_backend* qt_movies() {
  static qt_movies_impl impl;
  return &impl;
}

TMediaPlayer* qt_movie_player(TControl* control) {
  auto* pane = dynamic_cast<movie_pane*>(control);
  return pane ? pane->player : nullptr;
}

void install_qt_movies() { register_qt_component(movie_class, make_movie); }

}  // namespace kova
