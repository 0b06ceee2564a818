// Localised texts: a key (the English text) and, where the application carries a
// translation, the text that replaces it.
#pragma once

#include <string>

// Where translations come from: sets `text` and gives true when there is one for `key`.
// Without a source every key stands for itself.
using LocalisedStringSource = bool (*)(const std::string& key, std::string& text);
void SetLocalisedStringSource(LocalisedStringSource source);

// Copies `key` into `out` (at most size - 1 bytes, always terminated), then replaces it
// with the translation of the key when there is one; a translation longer than size - 1
// bytes leaves `out` empty. Returns `out`. A size below 1 writes nothing.
char* GetLocalisedString(char* out, const char* key, int size);
