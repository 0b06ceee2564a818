// The topics a token can name for help: control keywords, system commands,
// system names after ⎕, window-object names (classes, properties, methods and
// events) and primitive symbols. Each row is a key, the topic's title and the
// id of its page in the help folder (the file name without ".htm"). A lookup
// takes the first row that matches.
#pragma once

#include <cstddef>
#include <cstdint>

struct HelpEntry {
  const char* key;
  const char* title;
  const char* page;
};

// A primitive's row: its key is the internal character code of the symbol.
struct HelpPrimitive {
  uint32_t key;
  const char* title;
  const char* page;
};

inline constexpr size_t kHelpSCCount = 27;
inline constexpr size_t kHelpSysCmdsCount = 46;
inline constexpr size_t kHelpQuadsCount = 169;
inline constexpr size_t kHelpQwiCount = 461;
inline constexpr size_t kHelpPrimitivesCount = 95;

// Control keywords, upper case, compared after upper-casing.
extern const HelpEntry HelpSC[kHelpSCCount];
// System commands, upper case, compared after upper-casing.
extern const HelpEntry HelpSysCmds[kHelpSysCmdsCount];
// System names without the ⎕, compared as they stand (all upper case but "a").
extern const HelpEntry HelpQuads[kHelpQuadsCount];
// Window-object names: classes, then properties, methods and events; compared
// without regard to case, so a class hides a property of the same name.
extern const HelpEntry HelpQwi[kHelpQwiCount];
// Primitive symbols by internal code; a symbol's first row is the one found.
extern const HelpPrimitive HelpPrimitives[kHelpPrimitivesCount];
