#include "ide/shell/transcript.h"

#include <cstdio>

#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win_stand_in.h"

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
  // STAND-IN: keys go straight to the session window until key translation
  // and the session window's input land; then each is posted as its key.
  auto type = [session](const std::string& utf8) {
    for (uint8_t c : kova::utf8_to_internal(utf8).text) session->TypeKey(c);
  };
  if (line.rfind(directive, 0) != 0) {
    type(line);
    session->Return();
    return true;
  }
  const std::string what = line.substr(directive.size());
  if (what.rfind("type ", 0) == 0) type(what.substr(5));
  else if (what == "key return") session->Return();
  else if (what != "session") std::fprintf(stderr, "kova-ide: transcript step not supported yet: %s\n", what.c_str());
  return true;
}
