#include "ide/shell/transcript.h"

#include <cstdio>

#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/session_win.h"
#include "platform/events.h"

namespace {

// A key code that no keymap reads: the character goes through as it stands.
constexpr uint8_t no_keymap_key = 255;

// Posts the key that types internal character `c` through the keymap in force, or,
// when no key types it, the character's display form itself.
void post_character(uint8_t c) {
  if (std::optional<kova::key_stroke> key = kova::key_for_character(c))
    UEventQueue::PostKey(keyDown, kova::fontout(c), static_cast<uint8_t>(key->key_code), key->modifiers);
  else
    UEventQueue::PostKey(keyDown, kova::fontout(c), no_keymap_key, 0);
}

}  // namespace

std::vector<std::string> ide_transcript::split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

bool ide_transcript::step(DEVID& app) {
  TAPLSessionWin* session = app.SessionWindow();
  if (mNext >= mLines.size() || !session) return false;
  const std::string& line = mLines[mNext++];
  static const std::string directive = "\xE2\x8D\x9D\xE2\x8D\x9D ";  // "⍝⍝ "
  // Each character is posted as the key that types it; the event loop hands the keys
  // to the session window.
  auto type = [](const std::string& utf8) {
    for (uint8_t c : kova::utf8_to_internal(utf8).text) post_character(c);
  };
  auto press_return = [] { UEventQueue::PostKey(keyDown, char_Return, no_keymap_key, 0); };
  if (line.rfind(directive, 0) != 0) {
    type(line);
    press_return();
    return true;
  }
  const std::string what = line.substr(directive.size());
  if (what.rfind("type ", 0) == 0) type(what.substr(5));
  else if (what == "key return") press_return();
  else if (what != "session") std::fprintf(stderr, "kova-ide: transcript step not supported yet: %s\n", what.c_str());
  return true;
}
