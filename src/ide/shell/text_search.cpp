/*
 * Searches a text for a plain pattern or a compiled regular expression, and carries out the find
 * dialog's Find, Replace and Replace All on a text window. The window's handlers read the settings
 * from the shared dialog, work out a start position from the selection and call SearchFor, which
 * passes the view's text to search_plain or search_regex. The position that comes back becomes the
 * new selection, and Replace later works on that selection. The compiled expression lives in the
 * dialog, so Find has to compile it before Replace can use it.
 */
#include "ide/shell/text_search.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/charset.h"
#include "host/regex.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/shell_text.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/screen.h"

namespace kova::ide {

namespace {

// Internal codes of the characters the word test knows.
constexpr uint8_t kQuad = 76, kUnderscore = 70, kHighMinus = 64;

bool is_name_code(uint8_t c) {
  // These are internal codes, not display bytes, so a byte must go through fontin first. Both ends
  // of each range belong to it: 123 and 251 count as name characters.
  return (c >= 97 && c <= 123) || (c >= 225 && c <= 251) || (c >= '0' && c <= '9') || c == kUnderscore ||
         c == kHighMinus;
}

// Per display byte: bit 0 a name character, bit 1 the quad.
std::array<uint8_t, 256> word_classes() {
  std::array<uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    // Converting all 256 bytes once lets the word test index the table with raw text bytes.
    const uint8_t c = fontin(uint8_t(b));
    classes[size_t(b)] = uint8_t((is_name_code(c) ? 1 : 0) | (c == kQuad ? 2 : 0));
  }
  return classes;
}

// Case folding of the case-blind search: letters below 128 to lower case, all else itself.
constexpr std::array<uint8_t, 256> kFold = [] {
  std::array<uint8_t, 256> fold{};
  for (int b = 0; b < 256; ++b) fold[size_t(b)] = uint8_t(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  return fold;
}();

struct plain_search {
  const uint8_t* text;
  int length;
  const uint8_t* pattern;
  int n;
  search_flags flags;
  std::array<uint8_t, 256> classes{};
  uint8_t first_other = 0;  // the first character's other case (itself when it has none)

  // Whether the rest of a match whose first character is at p holds, and the word test.
  bool rest_matches(int p) const {
    // The callers' ranges limit where a match may start, not where it ends, so a match that would
    // run past the text is turned down here.
    if (p + n > length) return false;
    const uint8_t* t = text + p;
    if (flags.case_sensitive) {
      // The first character was already matched by the scan, so comparison starts at the second.
      // The length n − 1 cannot be negative because search_plain refuses empty patterns.
      if (std::memcmp(t + 1, pattern + 1, size_t(n - 1)) != 0) return false;
    } else {
      for (int i = 1; i < n; ++i)
        if (kFold[t[i]] != kFold[pattern[i]]) return false;
    }
    return !flags.whole_word || whole_word_at(p);
  }

  bool whole_word_at(int p) const {
    const uint8_t after = text[p + n];  // the zero after the text at the end
    // An edge fails when name characters stand on both sides of it. A pattern that ends in some
    // other character therefore needs no boundary after it.
    if ((classes[after] & 1) && (classes[text[p + n - 1]] & 1)) return false;
    // The mask 3 also counts a quad as the start of a word, so a match beginning with a quad
    // directly after a name character is refused. A quad before the match is no obstacle, since
    // the left neighbour is tested with bit 0 alone.
    if (p > 0 && (classes[text[p - 1]] & 1) && (classes[text[p]] & 3)) return false;
    return true;
  }

  // The first match starting in [lo, hi), or -1. With two forms of the first character,
  // the next of each is kept and the nearer one tried.
  int forward(int lo, int hi) const {
    const uint8_t a = pattern[0], b = first_other;
    const uint8_t* const end = text + hi;
    auto next = [&](const uint8_t* from, uint8_t c) {
      const void* hit = from < end ? std::memchr(from, c, size_t(end - from)) : nullptr;
      return hit ? static_cast<const uint8_t*>(hit) : end;
    };
    const uint8_t* na = next(text + lo, a);
    // When both forms are the same character, the second scan is parked at the end so that no
    // position is tried twice.
    const uint8_t* nb = a == b ? end : next(text + lo, b);
    for (;;) {
      const uint8_t* p = std::min(na, nb);
      if (p >= end) return -1;
      if (rest_matches(int(p - text))) return int(p - text);
      // Just the scan whose hit was used moves on. The other's hit lies further ahead and stays
      // valid, so no stretch is scanned twice for the same character.
      if (p == na) na = next(p + 1, a);
      else nb = next(p + 1, b);
    }
  }

  // The last match starting in [lo, hi], examined from hi down, or -1.
  int backward(int hi, int lo) const {
    const uint8_t a = pattern[0], b = first_other;
    const uint8_t* const begin = text + lo;
    // The last c in [begin, to), or null.
    auto previous = [&](const uint8_t* to, uint8_t c) -> const uint8_t* {
      return to > begin ? static_cast<const uint8_t*>(::memrchr(begin, c, size_t(to - begin))) : nullptr;
    };
    // The end given to the scan is exclusive, so hi + 1 makes hi itself a candidate.
    const uint8_t* na = previous(text + hi + 1, a);
    const uint8_t* nb = a == b ? nullptr : previous(text + hi + 1, b);
    for (;;) {
      // Null means that a scan has run out and ranks below every position, so the result is the
      // later of the two hits, or null when both are exhausted.
      const uint8_t* p = std::max(na, nb, [](const uint8_t* x, const uint8_t* y) {
        return x == nullptr || (y != nullptr && x < y);
      });
      if (p == nullptr) return -1;
      if (rest_matches(int(p - text))) return int(p - text);
      if (p == na) na = previous(p, a);
      else nb = previous(p, b);
    }
  }
};

}  // namespace

bool is_name_byte(uint8_t byte) { return is_name_code(fontin(byte)); }

int search_plain(const char* text, int length, const char* pattern, int pattern_length, int from,
                 search_flags flags) {
  if (pattern_length <= 0 || length <= 0) return -1;
  // The unsigned comparison catches a negative start as well as one at or past the end. Without
  // wrapping both mean no match; with it the search starts at 0.
  if (unsigned(from) >= unsigned(length)) {
    if (!flags.wrap) return -1;
    from = 0;
  }
  plain_search s{reinterpret_cast<const uint8_t*>(text), length, reinterpret_cast<const uint8_t*>(pattern),
                 pattern_length, flags, {}, 0};
  // The table is built just for whole-word searches, as no other search reads it.
  if (flags.whole_word) s.classes = word_classes();
  const uint8_t first = s.pattern[0];
  s.first_other = first;
  // Characters from 128 up have no other case here, in line with kFold, which the rest of the
  // pattern is compared through.
  if (!flags.case_sensitive && first < 128)
    s.first_other = uint8_t(std::islower(first) ? std::toupper(first) : std::tolower(first));
  if (!flags.backwards) {
    // The second pass covers the starts before `from`, so each start is tried at most once. A
    // match that begins before `from` may still extend beyond it.
    int at = s.forward(from, length);
    if (at < 0 && flags.wrap && from > 0) at = s.forward(0, from);
    return at;
  }
  // With length 10 and from 4 this tries the starts 4 down to 0, then, wrapped, 9 down to 5.
  int at = s.backward(from, 0);
  if (at < 0 && flags.wrap && from < length - 1) at = s.backward(length - 1, from + 1);
  return at;
}

int search_regex(regex_handle* handle, const char* text, int length, int from, bool backwards, bool wrap,
                 int* match_length) {
  if (length <= 0) return -1;
  // Unlike the plain search, a start equal to the length is accepted, since an expression can
  // match the empty string at the end.
  if (from < 0 || from > length) {
    if (!wrap) return -1;
    from = 0;
  }
  int offset = -1, found_length = 0, count = 0;
  if (!backwards) {
    if (regex_search_next(handle, text, length, from, &offset, &found_length, &count, nullptr) != 0) return -2;
    // The wrapped pass gives `from` as the subject's length, so a match it finds lies wholly
    // before the starting point.
    if (offset < 0 && wrap && from > 0 &&
        regex_search_next(handle, text, from, 0, &offset, &found_length, &count, nullptr) != 0)
      return -2;
    if (offset < 0) return -1;
    *match_length = found_length;
    return offset;
  }
  // The last of the matches that begin in [start, end) of a subject of `subject` characters,
  // each search again one past the previous match's start.
  int last = -1, last_length = 0;
  // The engine searches forwards, so the last match is found by walking through all of them.
  // Stepping to offset + 1 rather than past the match lets overlapping matches count and
  // guarantees progress after an empty one. It returns false on an engine error; finding nothing
  // is no error and leaves `last` as it was.
  auto last_match = [&](int subject, int start, int end) {
    for (int at = start; at < end;) {
      if (regex_search_next(handle, text, subject, at, &offset, &found_length, &count, nullptr) != 0) return false;
      if (offset < 0 || offset >= end) break;
      last = offset;
      last_length = found_length;
      at = offset + 1;
    }
    return true;
  };
  // Within the first `from` characters; wrapped, from `from` to the end.
  if (!last_match(from, 0, from)) return -2;
  if (last < 0 && wrap && !last_match(length, from, length)) return -2;
  if (last < 0) return -1;
  *match_length = last_length;
  return last;
}

}  // namespace kova::ide

// --- The text window's search and replace ------------------------------------------------

namespace {

using kova::ide::search_flags;

constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int kReplacementBufferSize = 4096;

// The view's text from `start`, `length` characters.
std::string TextRange(VRichEdit* view, int start, int length) {
  const char* text = view->GetPointerToText();
  const int total = view->GetTextLen();
  // Clamping turns a range that reaches outside the text into a shorter or empty string. The
  // result is a copy, so it survives later edits of the view.
  start = std::clamp(start, 0, total);
  length = std::clamp(length, 0, total - start);
  return std::string(text + start, size_t(length));
}

// Whether two texts are equal with case distinction, or without it for letters below 128.
bool SameText(const std::string& a, const std::string& b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  // Folding works byte for byte and never changes the length, so texts of different sizes cannot
  // be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = uint8_t(a[i]), y = uint8_t(b[i]);
    const auto fx = uint8_t(x >= 'A' && x <= 'Z' ? x + 32 : x), fy = uint8_t(y >= 'A' && y <= 'Z' ? y + 32 : y);
    if (fx != fy) return false;
  }
  return true;
}

// The replacement of the dialog's last regular-expression match in the view's text.
bool RegexReplacement(TAPLFindDialog* d, VRichEdit* view, const std::string& templ, std::string& out) {
  // The match is described by positions in the view's text, so this must run before that match is
  // replaced. On failure `out` keeps its old value.
  char buffer[kReplacementBufferSize];
  if (kova::regex_get_replacement_string(d->mRegex, view->GetPointerToText(), templ.c_str(), buffer,
                                         kReplacementBufferSize) != 0)
    return false;
  out = buffer;
  return true;
}

void ReplaceSelection(VRichEdit* view, const std::string& text) {
  // SetSelTextBuf is given a writable buffer, which the const argument cannot supply.
  std::string copy = text;
  view->SetSelTextBuf(copy.data());
}

// The search's status line: "Did not wrap" (greyed) or "Wrapped" after a match at `at`
// found from `start`.
void ShowWrapStatus(TAPLFindDialog* d, int start, int at) {
  const bool up = d->RadioButtonUp->Checked;
  // Searching down from 5, a match at 9 has not wrapped and one at 2 has. Searching up from 5, a
  // match at 2 has not wrapped and one at 9 has.
  if ((start > at) == up)
    d->SetStatus("Did not wrap", false);
  else
    d->SetStatus("Wrapped", true);
}

}  // namespace

// For a regular expression `pattern` is tested for emptiness alone; the search itself uses the
// expression compiled in the dialog. `matchLength` is written only when there is a match, so
// callers set it beforehand.
int TAPLShellText::SearchFor(const char* pattern, int from, bool backwards, bool caseSensitive, bool wholeWord,
                             bool wrap, bool regex, int* matchLength) {
  const char* text = nullptr;
  int length = 0;
  try {
    text = Contents->GetPointerToText();
    length = Contents->GetTextLen();
  } catch (const std::bad_alloc&) {
    TApplication::MessageBox("Cannot complete search operation - out of memory", "KOVA Error", 65);
    return -2;
  }
  // A null pattern counts as an empty one, and both give -1 rather than matching everywhere.
  const int n = pattern ? int(std::strlen(pattern)) : 0;
  if (n == 0 || length == 0) return -1;
  if (regex) {
    kova::regex_handle* handle = APLFindDialog ? APLFindDialog->mRegex : nullptr;
    return kova::ide::search_regex(handle, text, length, from, backwards, wrap, matchLength);
  }
  const int at = kova::ide::search_plain(text, length, pattern, n, from,
                                         search_flags{backwards, caseSensitive, wholeWord, wrap});
  if (at >= 0) *matchLength = n;
  return at;
}

void TAPLShellText::FindDialogFind(TObject*) {
  TAPLFindDialog* d = APLFindDialog;
  if (!d) return;
  TAPLFindDialog::mTarget = this;
  const bool down = d->RadioButtonDown->Checked, wrap = d->WrapButton->Checked;
  const bool caseSensitive = d->CaseBox->Checked, wholeWord = d->WholeWordBox->Checked;
  const bool regex = d->RegexBox->Checked;
  const std::string pattern = d->FindText();
  int start;
  if (down) {
    // Starting beyond the selection keeps Find from returning the match it has just selected. With
    // 10 to 13 selected, searching down starts at 13 and searching up at 9.
    start = Contents->SelStart + Contents->SelLength;
    if (start >= Contents->GetTextLen() && wrap) start = 0;
  } else {
    start = std::max(Contents->SelStart - 1, 0);
  }
  // The old expression is dropped before every search, because the pattern or the settings may
  // have changed since it was compiled. If the new one does not compile, the selection stays where
  // it is.
  d->CloseRegex();
  if (regex && !d->CompileRegex()) return;
  int matchLength = 0;
  const int at = SearchFor(pattern.c_str(), start, !down, caseSensitive, wholeWord, wrap, regex, &matchLength);
  // No match and a search error (-1 and -2) are reported alike.
  if (at < 0) {
    d->SetStatus("Search string not found", true);
    return;
  }
  Select();
  Contents->SetFocus();
  // The second argument is the end position, not the length.
  Contents->SetSelectionRange(at, at + matchLength);
  ShowWrapStatus(d, start, at);
}

// Replaces the selection only if it is still the match, then selects the next match. Pressing
// Replace repeatedly therefore steps through the text one match at a time.
void TAPLShellText::FindDialogReplace(TObject*) {
  TAPLFindDialog* d = APLFindDialog;
  if (!d) return;
  TAPLFindDialog::mTarget = this;
  const bool down = d->RadioButtonDown->Checked, wrap = d->WrapButton->Checked;
  const bool caseSensitive = d->CaseBox->Checked, wholeWord = d->WholeWordBox->Checked;
  const bool regex = d->RegexBox->Checked;
  const std::string pattern = d->FindText(), replacement = d->ReplaceText();
  // Saved before the replacement, which may move the selection; the downward search continues from
  // this position.
  const int p0 = Contents->SelStart;
  int advance = 1;
  if (!pattern.empty()) {
    if (!regex) {
      advance = int(replacement.size());
      if (SameText(TextRange(Contents, Contents->SelStart, Contents->SelLength), pattern, caseSensitive))
        ReplaceSelection(Contents, replacement);
    } else {
      // Nothing is compiled here: without an expression left by an earlier search there is no
      // match to replace, and the command ends.
      if (!d->mRegex) return;
      const int* match = kova::regex_extract_substring(d->mRegex, 0);
      if (!match) return;
      // Entry 0 holds the whole match as start and end. A match of 10 to 14 needs a selection at
      // 10 of length 4; if the user has selected something else since, nothing is replaced.
      if (match[0] == Contents->SelStart && match[1] - match[0] == Contents->SelLength) {
        std::string built;
        if (RegexReplacement(d, Contents, replacement, built)) {
          ReplaceSelection(Contents, built);
          advance = int(built.size());
        }
      }
    }
  }
  int start;
  if (down) {
    // Moves past the inserted text so that it is not searched itself: at position 10 with a
    // replacement of 5 characters, the search goes on from 15.
    start = p0 + advance;
    if (start >= Contents->GetTextLen() && wrap) start = 0;
  } else {
    start = std::max(Contents->SelStart - 1, 0);
  }
  Contents->SelLength = 0;
  int matchLength = 0;
  const int at = SearchFor(pattern.c_str(), start, !down, caseSensitive, wholeWord, wrap, regex, &matchLength);
  if (at < 0) {
    d->SetStatus("Search string not found", true);
    // With no further match there is nothing left for these two buttons to replace.
    d->ReplaceBtn->Enabled = false;
    d->ReplaceAllBtn->Enabled = false;
    return;
  }
  Contents->SetSelectionRange(at, at + matchLength);
  ShowWrapStatus(d, start, at);
}

void TAPLShellText::FindDialogReplaceAll(TObject*) {
  TAPLFindDialog* d = APLFindDialog;
  if (!d) return;
  TAPLFindDialog::mTarget = this;
  const bool up = d->RadioButtonUp->Checked, wrap = d->WrapButton->Checked;
  const bool caseSensitive = d->CaseBox->Checked, wholeWord = d->WholeWordBox->Checked;
  const bool regex = d->RegexBox->Checked;
  const std::string pattern = d->FindText(), replacement = d->ReplaceText();
  bool backwards = false;
  int start;
  // Wrapping is turned into one forward pass over the whole text, whatever the direction button
  // says. Without it, the pass runs from the selection to one end.
  if (wrap) {
    start = 0;
  } else if (up) {
    backwards = true;
    // This is -1 when the selection starts at 0; the search then reports no match and the loop
    // ends at once.
    start = Contents->SelStart - 1;
  } else {
    start = Contents->SelStart + Contents->SelLength;
  }
  if (Screen) Screen->Cursor = kBusyCursor;
  d->CloseRegex();
  if (regex && !d->CompileRegex()) {
    if (Screen) Screen->Cursor = kNormalCursor;
    return;
  }
  int count = 0;
  for (;;) {
    int matchLength = 0;
    // Wrapping is switched off for each search. Together with the moving start this makes the loop
    // end even when the replacement contains the pattern, as in replacing "a" by "aa".
    const int at = SearchFor(pattern.c_str(), start, backwards, caseSensitive, wholeWord, false, regex, &matchLength);
    if (at < 0) {
      Contents->SetFocus();
      break;
    }
    Contents->SetSelectionRange(at, at + matchLength);
    std::string text = replacement;
    // Built while the matched text is still in the view. If this fails the loop stops, but the
    // replacements already made stay and are counted.
    if (regex && !RegexReplacement(d, Contents, replacement, text)) break;
    ReplaceSelection(Contents, text);
    ++count;
    // Scrolls to and redraws each replacement, so the user sees progress during a long run.
    Contents->ShowCharPosition(at);
    UpdatePort();
    if (!backwards) {
      // After an empty match the search moves on a character, or it would find it again.
      start = at + int(text.size()) + (matchLength == 0 ? 1 : 0);
      if (start >= Contents->GetTextLen()) break;
    } else {
      // Replacing at `at` leaves the text before it unmoved, so going on from at − 1 needs no
      // correction for the new length.
      start = at - 1;
      if (start < 0) break;
    }
  }
  if (count == 1) {
    d->SetStatus("1 string replaced", true);
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "%d strings replaced", count);
    d->SetStatus(message, true);
  }
  // The early return above restores the cursor itself; every way out of the loop passes here.
  if (Screen) Screen->Cursor = kNormalCursor;
  d->ReplaceBtn->Enabled = false;
  d->ReplaceAllBtn->Enabled = false;
}

void TAPLShellText::EditFindItemClick(TObject*) {
  TAPLFindDialog* d = APLFindDialog;
  if (!d) return;
  TAPLFindDialog::mTarget = this;
  d->ShowForSearch();
}

void TAPLShellText::EditFindNextItemClick(TObject* sender) {
  // The target is static, so it can be set even without a dialog; FindDialogFind makes that check
  // itself.
  TAPLFindDialog::mTarget = this;
  FindDialogFind(sender);
}

void TAPLShellText::EditReplaceItemClick(TObject* sender) {
  TAPLFindDialog::mTarget = this;
  FindDialogReplace(sender);
}

void TAPLShellText::EditFindSelectionItemClick(TObject* sender) {
  TAPLFindDialog::mTarget = this;
  TAPLFindDialog* d = APLFindDialog;
  if (!d || Contents->SelLength <= 0) return;
  // Forces the downward direction but keeps the dialog's other settings, so with the
  // regular-expression box ticked the selected text is compiled as an expression. The search
  // begins after the selection and finds the next occurrence, not the selected one.
  d->RadioButtonDown->Checked = true;
  d->SetFindText(TextRange(Contents, Contents->SelStart, Contents->SelLength));
  FindDialogFind(sender);
}
