#include "app/keypad.h"

#include <cstring>
#include <iterator>

namespace zerdan::app {

namespace {

// clang-format off
const KeySpec kKeys[] = {
    {"one", 8, 8, 33, 33, "1", 0, KeyFont::Digit, KeyRole::Digit, "one", "Appends the digit 1 to the display"},
    {"two", 48, 8, 33, 33, "2", 0, KeyFont::Digit, KeyRole::Digit, "two", "Appends the digit 2 to the display"},
    {"three", 88, 8, 33, 33, "3", 0, KeyFont::Digit, KeyRole::Digit, "three", "Appends the digit 3 to the display"},
    {"four", 8, 48, 33, 33, "4", 0, KeyFont::Digit, KeyRole::Digit, "four", "Appends the digit 4 to the display"},
    {"five", 48, 48, 33, 33, "5", 0, KeyFont::Digit, KeyRole::Digit, "five", "Appends the digit 5 to the display"},
    {"six", 88, 48, 33, 33, "6", 0, KeyFont::Digit, KeyRole::Digit, "six", "Appends the digit 6 to the display"},
    {"seven", 8, 88, 33, 33, "7", 0, KeyFont::Digit, KeyRole::Digit, "seven", "Appends the digit 7 to the display"},
    {"eight", 48, 88, 33, 33, "8", 0, KeyFont::Digit, KeyRole::Digit, "eight", "Appends the digit 8 to the display"},
    {"nine", 88, 88, 33, 33, "9", 0, KeyFont::Digit, KeyRole::Digit, "nine", "Appends the digit 9 to the display"},
    {"ten", 8, 128, 33, 33, "0", 0, KeyFont::Digit, KeyRole::Digit, "zero", "Appends the digit 0 to the display"},
    {"negate", 48, 128, 33, 33, "+/-", 0, KeyFont::Window, KeyRole::Sign, "change sign", "Changes the sign of the number in the display"},
    {"period", 88, 128, 33, 33, ",", 0, KeyFont::Window, KeyRole::Comma, "comma", "Appends a decimal comma to the display"},
    {"SpeedButton13", 136, 8, 33, 33, "+", 1, KeyFont::Window, KeyRole::Operation, "plus", "Adds the next number to this one"},
    {"SpeedButton14", 176, 8, 33, 33, "-", 2, KeyFont::Window, KeyRole::Operation, "minus", "Subtracts the next number from this one"},
    {"SpeedButton15", 216, 8, 33, 33, "*", 3, KeyFont::Window, KeyRole::Operation, "multiply", "Multiplies this number by the next one"},
    {"SpeedButton16", 256, 8, 33, 33, "/", 4, KeyFont::Window, KeyRole::Operation, "divide", "Divides this number by the next one"},
    {"SpeedButton17", 296, 8, 33, 33, "sqr", 5, KeyFont::Window, KeyRole::Operation, "square", "Square of the number"},
    {"SpeedButton18", 336, 8, 33, 33, "sqrt", 6, KeyFont::Window, KeyRole::Operation, "square root", "Square root of the number"},
    {"SpeedButton19", 8, 168, 33, 33, "C", 0, KeyFont::Window, KeyRole::Clear, "clear", "Empties the display"},
    {"SpeedButton20", 48, 168, 33, 33, "M", 0, KeyFont::Window, KeyRole::MemoryStore, "memory store", "Stores the display's text in memory"},
    {"SpeedButton21", 88, 168, 33, 33, "M+", 0, KeyFont::Window, KeyRole::MemoryRecall, "memory recall", "Puts the stored text back into the display"},
    {"SpeedButton22", 48, 208, 73, 33, "Excel", 0, KeyFont::Window, KeyRole::Spreadsheet, "spreadsheet", "Asks for an expression and has the spreadsheet evaluate it"},
    {"SpeedButton23", 88, 248, 241, 33, "=", 0, KeyFont::Equals, KeyRole::Equals, "equals", "Applies the chosen operation to both numbers"},
    {"SpeedButton24", 336, 248, 33, 33, "Exit", 0, KeyFont::Window, KeyRole::Exit, "exit", "Closes the calculator"},
    {"SpeedButton25", 8, 248, 73, 33, "About", 0, KeyFont::Window, KeyRole::About, "about", "Shows who made the calculator"},
    {"SpeedButton26", 136, 48, 33, 33, "fact", 7, KeyFont::Window, KeyRole::Operation, "factorial", "Factorial of the number"},
    {"SpeedButton27", 176, 48, 33, 33, "X3", 8, KeyFont::Window, KeyRole::Operation, "cube", "Cube of the number"},
    {"SpeedButton28", 216, 48, 33, 33, "Xn", 9, KeyFont::Window, KeyRole::Operation, "power", "Raises this number to the power of the next one"},
    {"SpeedButton29", 256, 48, 33, 33, "lg2", 10, KeyFont::Window, KeyRole::Operation, "binary logarithm", "Logarithm to base 2 of the number"},
    {"SpeedButton30", 296, 48, 33, 33, "ln", 11, KeyFont::Window, KeyRole::Operation, "natural logarithm", "Natural logarithm of the number"},
    {"SpeedButton31", 336, 48, 33, 33, "lg10", 12, KeyFont::Window, KeyRole::Operation, "common logarithm", "Logarithm to base 10 of the number"},
    {"SpeedButton32", 136, 88, 33, 33, "exp", 13, KeyFont::Window, KeyRole::Operation, "exponential", "e to the power of the number"},
    {"SpeedButton33", 176, 88, 33, 33, "%", 14, KeyFont::Window, KeyRole::Operation, "percent", "This percentage of the next number"},
    {"SpeedButton34", 216, 88, 33, 33, "div", 15, KeyFont::Window, KeyRole::Operation, "integer division", "Whole-number quotient of this number by the next one"},
    {"SpeedButton35", 256, 88, 33, 33, "mod", 16, KeyFont::Window, KeyRole::Operation, "remainder", "Remainder of this number divided by the next one"},
    {"SpeedButton36", 296, 88, 33, 33, "Pi", 17, KeyFont::Window, KeyRole::Operation, "pi", "The number pi"},
    {"SpeedButton37", 336, 88, 33, 33, "R", 18, KeyFont::Window, KeyRole::Operation, "round", "Rounds the number to the nearest whole number"},
    {"SpeedButton38", 136, 128, 33, 33, "sum", 19, KeyFont::Window, KeyRole::Operation, "range sum", "Sum of the whole numbers from this one to the next one"},
    {"SpeedButton39", 176, 128, 33, 33, "1/x", 20, KeyFont::Window, KeyRole::Operation, "reciprocal", "One divided by the number"},
    {"SpeedButton40", 216, 128, 33, 33, "hyp", 21, KeyFont::Window, KeyRole::Operation, "hypotenuse", "Hypotenuse of a right triangle with these two legs"},
    {"SpeedButton41", 256, 128, 33, 33, "cv", 22, KeyFont::Window, KeyRole::Operation, "cylinder volume", "Volume of a cylinder of this radius and the next height"},
    {"SpeedButton42", 296, 128, 33, 33, "sec", 23, KeyFont::Window, KeyRole::Operation, "secant", "Secant of the angle in radians"},
    {"SpeedButton43", 336, 128, 33, 33, "csc", 24, KeyFont::Window, KeyRole::Operation, "cosecant", "Cosecant of the angle in radians"},
    {"SpeedButton44", 136, 168, 33, 33, "sin", 25, KeyFont::Window, KeyRole::Operation, "sine", "Sine of the angle in radians"},
    {"SpeedButton45", 176, 168, 33, 33, "cos", 26, KeyFont::Window, KeyRole::Operation, "cosine", "Cosine of the angle in radians"},
    {"SpeedButton46", 216, 168, 33, 33, "tg", 27, KeyFont::Window, KeyRole::Operation, "tangent", "Tangent of the angle in radians"},
    {"SpeedButton47", 256, 168, 33, 33, "ctg", 28, KeyFont::Window, KeyRole::Operation, "cotangent", "Cotangent of the angle in radians"},
    {"SpeedButton48", 296, 168, 33, 33, "asin", 29, KeyFont::Window, KeyRole::Operation, "arcsine", "Angle in radians whose sine is the number"},
    {"SpeedButton49", 336, 168, 33, 33, "acos", 30, KeyFont::Window, KeyRole::Operation, "arccosine", "Angle in radians whose cosine is the number"},
    {"SpeedButton50", 136, 208, 33, 33, "atg", 31, KeyFont::Window, KeyRole::Operation, "arctangent", "Angle in radians whose tangent is the number"},
    {"SpeedButton51", 176, 208, 33, 33, "actg", 32, KeyFont::Window, KeyRole::Operation, "arccotangent", "Angle in radians whose cotangent is the number"},
    {"SpeedButton77", 296, 208, 33, 33, "tgh", 35, KeyFont::Window, KeyRole::Operation, "hyperbolic tangent", "Hyperbolic tangent of the number"},
    {"SpeedButton78", 216, 208, 33, 33, "sinh", 33, KeyFont::Window, KeyRole::Operation, "hyperbolic sine", "Hyperbolic sine of the number"},
    {"SpeedButton79", 256, 208, 33, 33, "cosh", 34, KeyFont::Window, KeyRole::Operation, "hyperbolic cosine", "Hyperbolic cosine of the number"},
    {"SpeedButton80", 336, 208, 33, 33, "ctgh", 36, KeyFont::Window, KeyRole::Operation, "hyperbolic cotangent", "Hyperbolic cotangent of the number"},
    {"SpeedButton81", 8, 208, 33, 33, "pars", 0, KeyFont::Window, KeyRole::Formula, "evaluate formula", "Evaluates the whole expression typed in the display"},
};
// clang-format on

}  // namespace

std::span<const KeySpec> Keypad() { return kKeys; }

const KeySpec* KeyNamed(const char* name) {
  for (const KeySpec& key : kKeys) {
    if (std::strcmp(key.name, name) == 0) return &key;
  }
  return nullptr;
}

}  // namespace zerdan::app
