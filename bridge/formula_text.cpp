/*
 * Rewrites the typed text in one left-to-right pass: quoted runs are copied whole, words are
 * copied with "()" added after a bare TRUE or FALSE, and any other character is copied, ";"
 * becoming "," outside braces. Brace depth is the only state carried through the pass.
 */
#include "bridge/formula_text.h"

#include <cctype>

namespace zerdan::bridge {

namespace {

// Dots and dollar signs keep "1.5" or "$A$1" one word, so no truth word is found inside them.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

bool SameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
  return true;
}

}  // namespace

std::string OfficeFormulaText(std::string_view typed) {
  std::string text;
  text.reserve(typed.size() + 8);
  int braces = 0;
  size_t i = 0;
  while (i < typed.size()) {
    const char c = typed[i];
    if (c == '"' || c == '\'') {
      // A string or a quoted name, its quote doubled inside; copied whole.
      size_t end = i + 1;
      while (end < typed.size()) {
        if (typed[end] == c) {
          if (end + 1 < typed.size() && typed[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // An unclosed quote copies everything to the end of the text.
      end = end < typed.size() ? end + 1 : end;
      text.append(typed.substr(i, end - i));
      i = end;
      continue;
    }
    if (IsWordChar(c)) {
      size_t end = i;
      while (end < typed.size() && IsWordChar(typed[end])) ++end;
      std::string_view word = typed.substr(i, end - i);
      text.append(word);
      size_t next = end;
      while (next < typed.size() && typed[next] == ' ') ++next;
      // A name after "!" is on a sheet; one before "(", "!" or ":" is a call, a sheet or a range
      // start, even across spaces.
      const bool qualified = i > 0 && typed[i - 1] == '!';
      const bool followed =
          next < typed.size() && (typed[next] == '(' || typed[next] == '!' || typed[next] == ':');
      if (braces == 0 && !qualified && !followed &&
          (SameWord(word, "TRUE") || SameWord(word, "FALSE")))
        text.append("()");
      i = end;
      continue;
    }
    if (c == '{') ++braces;
    if (c == '}' && braces > 0) --braces;
    text.push_back(c == ';' && braces == 0 ? ',' : c);
    ++i;
  }
  return text;
}

}  // namespace zerdan::bridge
