#pragma once

// The window's widgets by name: every objectName in one place, and the 56 keys in creation order
// with their place, caption, operation code and what a screen reader says of them. Tests, the
// keyboard navigation and style sheets find widgets by these names, so they never change.

#include <QString>
#include <span>

namespace zerdan::app {

// The widgets that are not keys.
namespace widget_names {
inline constexpr char kWindow[] = "Form1";
inline constexpr char kTitleBar[] = "GradientCaption1";
inline constexpr char kClientArea[] = "ClientArea";
inline constexpr char kDisplayPanel[] = "DovelGradPanel1";
inline constexpr char kKeypadPanel[] = "DovelGradPanel2";
inline constexpr char kDisplay[] = "Edit1";
}  // namespace widget_names

// What a key does; the window picks its handler by this, never by the caption.
enum class KeyRole {
  Digit,
  Comma,
  Sign,
  Operation,  // the operation code is the key's tag
  Clear,
  MemoryStore,
  MemoryRecall,
  Spreadsheet,
  Equals,
  Exit,
  About,
  Formula,
};

enum class KeyFont { Window, Digit, Equals };

struct KeyRow {
  const char* name;  // objectName
  int left, top, width, height;
  const char* caption;
  int tag;
  KeyFont font;
  KeyRole role;
  const char* spoken;       // what a screen reader calls the key
  const char* description;  // what it does, in a few words; the tooltip's first line
};

// Where a key sits in the keypad, counted from 1: its row and the columns it spans.
struct KeyPlace {
  int row = 0;
  int first_column = 0;
  int last_column = 0;
};
KeyPlace PlaceOf(const KeyRow& key);

// What a screen reader says of a key after its name: what it does and where it is.
QString SpokenDescription(const KeyRow& key);

// The keypad, in creation order.
std::span<const KeyRow> Keypad();

// The key with that objectName, or null.
const KeyRow* KeyNamed(const char* name);

}  // namespace zerdan::app
