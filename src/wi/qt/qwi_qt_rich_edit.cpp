// The RichEdit's widget (see the header).
#include "wi/qt/qwi_qt_rich_edit.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/host_files.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/font.h"
#include "widgets/text/rich_edit_layer.h"
#include "wi/controls/qwi_rich_edit.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

constexpr int32_t rich_edit_class = 29;
using R = qwi_rich_setting;

// The cast is checked, so a widget whose control is of another kind gives null just as a missing
// control does. Each method of the backend tests for null before it touches the view.
VRichEdit* edit_of(qwi_widget* w) { return dynamic_cast<VRichEdit*>(qt_widget_control(w)); }
// The length is passed on its own, so a zero byte inside the text does not cut it short. It has to
// fit in an int.
AnsiString ansi(const std::string& s) { return AnsiString(s.data(), int(s.size())); }
std::string plain(const AnsiString& s) { return std::string(s.c_str(), size_t(s.Length())); }

// The file as it stands: whether it is there and which file it is.
struct file_state {
  // Stays false when the state could not be read; the other two fields are then zero and mean
  // nothing.
  bool exists = false;
  ino_t inode = 0;
  // Seconds and nanoseconds, so that two saves within one second can still be told apart where the
  // file system records such fine times.
  struct timespec changed {};
};
// A failing stat for whatever reason counts as no file, not just a missing name. Symbolic links
// are followed, so the state is that of the file they lead to.
file_state state_of(const std::string& path) {
  file_state s;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.inode = st.st_ino;
    s.changed = st.st_mtim;
  }
  return s;
}

// Holds no state of its own: each call looks the view up again from its widget, so the one
// instance serves all RichEdits. Settings travel as 32-bit numbers, with yes and no as 1 and 0.
// The calls that can fail visibly (files, dialogs, printing) return a qwi_rich_result and let no
// exception out to the caller.
class qt_rich_edits_impl final : public qwi_rich_edit_backend {
 public:
  // Without a view the answer is 0, which the caller cannot tell from a real 0. The switch has no
  // default, so a compiler can warn when a setting is added to the enum and not handled here.
  int32_t setting(qwi_widget* w, R which) override {
    VRichEdit* e = edit_of(w);
    if (!e) return 0;
    bool hide_h = false, hide_v = false;
    switch (which) {
      case R::alignment: return e->GetProperty_Alignment();
      case R::word_wrap: return e->GetProperty_WordWrap() ? 1 : 0;
      case R::want_returns: return e->WantReturns ? 1 : 0;
      case R::want_tabs: return e->WantTabs ? 1 : 0;
      case R::scroll_bars: return e->GetProperty_ScrollStyle();
      case R::hide_vertical:
        // The view gives both flags in one call, the horizontal one first. Both variables are
        // needed even though one is returned.
        e->GetHideScrollBars(hide_h, hide_v);
        return hide_v ? 1 : 0;
      case R::hide_horizontal:
        e->GetHideScrollBars(hide_h, hide_v);
        return hide_h ? 1 : 0;
      case R::hide_selection: return e->GetProperty_HideSelection() ? 1 : 0;
      case R::read_only: return e->GetProperty_ReadOnly() ? 1 : 0;
      case R::border: return e->GetProperty_BorderStyle() ? 1 : 0;
      case R::max_length: return e->GetProperty_MaxLength();
      case R::modified: return e->GetProperty_Modified() ? 1 : 0;
      case R::colour: return int32_t(TColor(e->Color));
      case R::font_colour: {
        TFont* f = e->Font;
        return f ? int32_t(TColor(f->Color)) : 0;
      }
      case R::can_undo: return e->GetProperty_CanUndo() ? 1 : 0;
      case R::line_count: return e->GetLineCount();
      case R::first_visible: return e->GetFirstVisibleLine();
      case R::last_visible: return e->GetLastVisibleLine();
      case R::sel_colour: return int32_t(e->SelAttributes->GetProperty_TAColor());
      case R::sel_style: return e->SelAttributes->GetProperty_TAStyle();
      case R::sel_protected: return e->SelAttributes->GetProperty_TAProtected() ? 1 : 0;
      case R::para_alignment: return e->GetProperty_PAAlignment();
      case R::numbering: return int32_t(e->GetProperty_PANumbering());
      case R::left_indent: return e->GetProperty_PALeftIndent();
      case R::first_indent: return e->GetProperty_PAFirstIndent();
      case R::right_indent: return e->GetProperty_PARightIndent();
    }
    return 0;
  }

  // The counterpart of setting(), taking the same numbers: for the yes and no settings each value
  // but 0 means yes. Without a view the call does nothing.
  void set_setting(qwi_widget* w, R which, int32_t v) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    bool hide_h = false, hide_v = false;
    switch (which) {
      case R::alignment: e->SetProperty_Alignment(v); break;
      case R::word_wrap: e->SetProperty_WordWrap(v != 0); break;
      case R::want_returns: e->WantReturns = v != 0; break;
      case R::want_tabs: e->WantTabs = v != 0; break;
      case R::scroll_bars: e->SetProperty_ScrollStyle(v); break;
      case R::hide_vertical:
        // The view takes the two flags as a pair, so the other one is read first and handed back
        // as it was. With horizontal hidden and vertical shown, setting hide_vertical to 1 reads
        // (true, false) and writes (true, true); without the read the horizontal bar would come
        // back.
        e->GetHideScrollBars(hide_h, hide_v);
        e->SetHideScrollBars(hide_h, v != 0);
        break;
      case R::hide_horizontal:
        e->GetHideScrollBars(hide_h, hide_v);
        e->SetHideScrollBars(v != 0, hide_v);
        break;
      case R::hide_selection: e->SetProperty_HideSelection(v != 0); break;
      case R::read_only: e->SetProperty_ReadOnly(v != 0); break;
      case R::border: e->SetProperty_BorderStyle(v); break;
      case R::max_length: e->SetProperty_MaxLength(v); break;
      case R::modified: e->SetProperty_Modified(v != 0); break;
      case R::colour: e->Color = TColor(v); break;
      case R::font_colour:
        // A view without a font drops the colour silently, and setting() then reports 0 for it.
        if (TFont* f = e->Font) f->Color = TColor(v);
        break;
      case R::sel_colour: e->SelAttributes->SetProperty_TAColor(TColor(v)); break;
      case R::sel_style: e->SelAttributes->SetProperty_TAStyle(v); break;
      case R::sel_protected: e->SelAttributes->SetProperty_TAProtected(v != 0); break;
      case R::para_alignment: e->SetProperty_PAAlignment(v); break;
      case R::numbering: e->SetProperty_PANumbering(TNumberingStyle(v)); break;
      case R::left_indent: e->SetProperty_PALeftIndent(v); break;
      case R::first_indent: e->SetProperty_PAFirstIndent(v); break;
      case R::right_indent: e->SetProperty_PARightIndent(v); break;
      // These four can only be read: they follow from the text, the scrolling and the undo state.
      // Setting them is accepted and ignored.
      case R::can_undo:
      case R::line_count:
      case R::first_visible:
      case R::last_visible: break;
    }
  }

  std::string text(qwi_widget* w, bool selection) override {
    VRichEdit* e = edit_of(w);
    if (!e) return {};
    return plain(selection ? e->GetProperty_SelText() : e->GetProperty_Text());
  }
  void set_text(qwi_widget* w, const std::string& display, bool selection) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    if (selection) e->SetProperty_SelText(ansi(display));
    else e->SetProperty_Text(ansi(display));
  }
  // Without a view neither output is written, so the caller has to give both a value beforehand.
  void selection(qwi_widget* w, int32_t* start, int32_t* length) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    *start = e->GetProperty_SelStart();
    *length = e->GetProperty_SelLength();
  }
  void set_selection(qwi_widget* w, int32_t start, int32_t length) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    // The start goes in before the length, so that the length is counted from the new start and
    // not from the old one.
    e->SetProperty_SelStart(start);
    e->SetProperty_SelLength(length);
  }
  void edit(qwi_widget* w, qwi_edit command) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    switch (command) {
      // Removes the selected text only, not the whole text; set_text with an empty string does
      // that.
      case qwi_edit::clear: e->ClearSelection(); break;
      case qwi_edit::copy: e->CopyToClipboard(); break;
      case qwi_edit::cut: e->CutToClipboard(); break;
      case qwi_edit::paste: e->PasteFromClipboard(); break;
      case qwi_edit::undo: e->Undo(); break;
    }
  }

  // The attributes of the selection are first assigned to a temporary TFont, which then gives
  // name, size and style in the form the spec wants. Without a view the spec comes back as
  // constructed.
  qwi_font_spec sel_font(qwi_widget* w) override {
    qwi_font_spec spec;
    VRichEdit* e = edit_of(w);
    if (!e) return spec;
    TFont f;
    f.Assign(static_cast<TTextAttributes const*>(e->SelAttributes));
    spec.name = plain(f.GetProperty_FontName());
    spec.points = f.GetProperty_FontSize();
    spec.style = f.GetProperty_FontStyle();
    return spec;
  }
  void set_sel_font(qwi_widget* w, const qwi_font_spec& font) override {
    VRichEdit* e = edit_of(w);
    if (!e) return;
    TFont f;
    // Starting from the present attributes keeps whatever the spec leaves open. With an empty
    // name, 0 points and style 1, the name and size stay as they are and only the style changes.
    f.Assign(static_cast<TTextAttributes const*>(e->SelAttributes));
    if (!font.name.empty()) f.SetProperty_FontName(AnsiString(font.name.c_str()));
    if (font.points > 0) f.SetProperty_FontSize(font.points);
    // The style has no value for "leave as it is": 0 is applied too and takes the styles off. A
    // caller who wants to keep them must pass the style it got from sel_font.
    f.SetProperty_FontStyle(font.style);
    e->SelAttributes->Assign(&f);
  }

  int32_t char_to_line(qwi_widget* w, int32_t position) override {
    VRichEdit* e = edit_of(w);
    return e ? e->CharToLineNum(position) : 0;
  }
  int32_t line_to_char(qwi_widget* w, int32_t line) override {
    VRichEdit* e = edit_of(w);
    // No view gives -1 here, not 0, because 0 can be a real position in the text.
    return e ? e->LineToChar(line) : -1;
  }
  int32_t line_length(qwi_widget* w, int32_t line) override {
    VRichEdit* e = edit_of(w);
    return e ? e->LineLength(line) : 0;
  }

  // The view reports a file it cannot use in its message box; the request then fails too.
  int load(qwi_widget* w, const std::string& display) override {
    VRichEdit* e = edit_of(w);
    if (!e) return qwi_rich_result::failed;
    try {
      // Opened only to learn whether the file can be read, under its host name, while the view
      // takes the display name. LoadFromFile runs even when this fails, so that the view can show
      // its message.
      std::FILE* f = std::fopen(host_process_filename(display.c_str(), 2).c_str(), "r");
      if (f) std::fclose(f);
      e->LoadFromFile(ansi(display));
      return f ? qwi_rich_result::done : qwi_rich_result::failed;
    } catch (...) {
      return qwi_rich_result::failed;
    }
  }
  int save(qwi_widget* w, const std::string& display, int32_t type) override {
    VRichEdit* e = edit_of(w);
    if (!e) return qwi_rich_result::failed;
    try {
      // A good save puts a new file in the name's place.
      const std::string path = host_process_filename(display.c_str(), 2);
      // The result of a save is found by comparing the file before and after it, so this state
      // must be taken before SaveTextToFile runs.
      const file_state before = state_of(path);
      e->SaveTextToFile(ansi(display), type);
      const file_state after = state_of(path);
      // Done if the file is new, is another file under the same name, or has another change time.
      // Inode 10 before and 12 after is done; the same inode with the same time means nothing was
      // written, so an old file left in place does not pass for a good save.
      const bool written = after.exists && (!before.exists || after.inode != before.inode ||
                                            after.changed.tv_sec != before.changed.tv_sec ||
                                            after.changed.tv_nsec != before.changed.tv_nsec);
      return written ? qwi_rich_result::done : qwi_rich_result::failed;
    } catch (...) {
      return qwi_rich_result::failed;
    }
  }

  // The chosen name and filter entry are written only when the user confirms. After cancelled or
  // failed the caller's variables still hold what they held before.
  int choose_file(qwi_widget* w, bool save, const std::string& filter, const std::string& extension,
                  std::string* chosen, int32_t* entry) override {
    VRichEdit* e = edit_of(w);
    if (!e) return qwi_rich_result::failed;
    try {
      if (save) {
        TSaveDialog dialog(e);
        dialog.Filter = ansi(filter);
        dialog.DefaultExt = ansi(extension);
        dialog.FileName = AnsiString("");
        if (!dialog.Execute()) return qwi_rich_result::cancelled;
        *chosen = plain(dialog.FileName);
        *entry = dialog.FilterIndex;
      } else {
        // The extension is used for saving only; an open dialog ignores it.
        TOpenDialog dialog(e);
        dialog.Filter = ansi(filter);
        dialog.FileName = AnsiString("");
        if (!dialog.Execute()) return qwi_rich_result::cancelled;
        *chosen = plain(dialog.FileName);
        *entry = dialog.FilterIndex;
      }
    } catch (...) {
      return qwi_rich_result::failed;
    }
    return qwi_rich_result::done;
  }

  int print(qwi_widget* w, const std::string& title) override {
    VRichEdit* e = edit_of(w);
    if (!e) return qwi_rich_result::failed;
    try {
      e->Print(ansi(title));
    } catch (...) {
      return qwi_rich_result::failed;
    }
    return qwi_rich_result::done;
  }
};

// The event handlers keep the object found here for good, so it must live as long as the view can
// send events. An owner that is not a QwiRichEdit gives null, and the view then works without
// reporting anything.
TControl* make_rich_edit(QwiVisbase* owner, TComponent* parent) {
  auto* e = new VRichEdit(parent);
  e->SetSupportsStyledCopy(true);
  e->SetSupportsStyledPaste(true);
  auto* object = dynamic_cast<QwiRichEdit*>(owner);
  e->OnChange = [object](TObject*) {
    if (object) object->EditChangeHandler();
  };
  e->OnSelectionChange = [object](TObject*) {
    if (object) object->OnSelChangeHandler();
  };
  return e;
}

}  // namespace

qwi_rich_edit_backend* qt_rich_edits() {
  // Made at the first call and kept until the program ends; callers share it and must not delete
  // it.
  static qt_rich_edits_impl impl;
  return &impl;
}

void install_qt_rich_edits() { register_qt_component(rich_edit_class, make_rich_edit); }

}  // namespace kova
