/*
 * Holds the keypad as one static table, one row per key in the order the window creates them, with
 * pixel geometry, caption, operation code, font, role and the Russian texts for the screen reader
 * and tooltip. Keypad hands out that table as a read-only view, and KeyNamed finds a row in it by
 * objectName. PlaceOf turns a row's pixel rectangle into a grid row and column span by ranking the
 * distinct top and left edges of the whole table, and SpokenDescription appends that place to the
 * key's description. The table never changes, so pointers and references into it stay valid for
 * the program's life.
 */
#include "app/keypad.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace zerdan::app {

namespace {

// clang-format off
const KeyRow kKeys[] = {
    {"one", 8, 8, 33, 33, "1", 0, KeyFont::Digit, KeyRole::Digit, "один", "Цифра"},
    {"two", 48, 8, 33, 33, "2", 0, KeyFont::Digit, KeyRole::Digit, "два", "Цифра"},
    {"three", 88, 8, 33, 33, "3", 0, KeyFont::Digit, KeyRole::Digit, "три", "Цифра"},
    {"four", 8, 48, 33, 33, "4", 0, KeyFont::Digit, KeyRole::Digit, "четыре", "Цифра"},
    {"five", 48, 48, 33, 33, "5", 0, KeyFont::Digit, KeyRole::Digit, "пять", "Цифра"},
    {"six", 88, 48, 33, 33, "6", 0, KeyFont::Digit, KeyRole::Digit, "шесть", "Цифра"},
    {"seven", 8, 88, 33, 33, "7", 0, KeyFont::Digit, KeyRole::Digit, "семь", "Цифра"},
    {"eight", 48, 88, 33, 33, "8", 0, KeyFont::Digit, KeyRole::Digit, "восемь", "Цифра"},
    {"nine", 88, 88, 33, 33, "9", 0, KeyFont::Digit, KeyRole::Digit, "девять", "Цифра"},
    {"ten", 8, 128, 33, 33, "0", 0, KeyFont::Digit, KeyRole::Digit, "ноль", "Цифра"},
    {"negate", 48, 128, 33, 33, "+/-", 0, KeyFont::Window, KeyRole::Sign, "смена знака", "Меняет знак числа на экране"},
    {"period", 88, 128, 33, 33, ",", 0, KeyFont::Window, KeyRole::Comma, "запятая", "Десятичная запятая"},
    {"SpeedButton13", 136, 8, 33, 33, "+", 1, KeyFont::Window, KeyRole::Operation, "плюс", "Сложение"},
    {"SpeedButton14", 176, 8, 33, 33, "-", 2, KeyFont::Window, KeyRole::Operation, "минус", "Вычитание"},
    {"SpeedButton15", 216, 8, 33, 33, "*", 3, KeyFont::Window, KeyRole::Operation, "умножить", "Умножение"},
    {"SpeedButton16", 256, 8, 33, 33, "/", 4, KeyFont::Window, KeyRole::Operation, "разделить", "Деление"},
    {"SpeedButton17", 296, 8, 33, 33, "sqr", 5, KeyFont::Window, KeyRole::Operation, "квадрат", "Квадрат числа"},
    {"SpeedButton18", 336, 8, 33, 33, "sqrt", 6, KeyFont::Window, KeyRole::Operation, "квадратный корень", "Квадратный корень из числа"},
    {"SpeedButton19", 8, 168, 33, 33, "C", 0, KeyFont::Window, KeyRole::Clear, "очистить", "Очищает экран; операция и память остаются"},
    {"SpeedButton20", 48, 168, 33, 33, "M", 0, KeyFont::Window, KeyRole::MemoryStore, "запомнить", "Запоминает текст экрана"},
    {"SpeedButton21", 88, 168, 33, 33, "M+", 0, KeyFont::Window, KeyRole::MemoryRecall, "вызвать из памяти", "Возвращает запомненный текст на экран"},
    {"SpeedButton22", 48, 208, 73, 33, "Excel", 0, KeyFont::Window, KeyRole::Spreadsheet, "вычислить в электронной таблице", "Вычисляет выражение в электронной таблице"},
    {"SpeedButton23", 88, 248, 241, 33, "=", 0, KeyFont::Equals, KeyRole::Equals, "равно", "Выполняет выбранную операцию"},
    {"SpeedButton24", 336, 248, 33, 33, "Exit", 0, KeyFont::Window, KeyRole::Exit, "выход", "Закрывает калькулятор"},
    {"SpeedButton25", 8, 248, 73, 33, "About", 0, KeyFont::Window, KeyRole::About, "о программе", "Показывает сведения о программе"},
    {"SpeedButton26", 136, 48, 33, 33, "fact", 7, KeyFont::Window, KeyRole::Operation, "факториал", "Факториал числа"},
    {"SpeedButton27", 176, 48, 33, 33, "X3", 8, KeyFont::Window, KeyRole::Operation, "куб", "Куб числа"},
    {"SpeedButton28", 216, 48, 33, 33, "Xn", 9, KeyFont::Window, KeyRole::Operation, "степень", "Возведение в степень следующего числа"},
    {"SpeedButton29", 256, 48, 33, 33, "lg2", 10, KeyFont::Window, KeyRole::Operation, "двоичный логарифм", "Логарифм числа по основанию 2"},
    {"SpeedButton30", 296, 48, 33, 33, "ln", 11, KeyFont::Window, KeyRole::Operation, "натуральный логарифм", "Натуральный логарифм числа"},
    {"SpeedButton31", 336, 48, 33, 33, "lg10", 12, KeyFont::Window, KeyRole::Operation, "десятичный логарифм", "Логарифм числа по основанию 10"},
    {"SpeedButton32", 136, 88, 33, 33, "exp", 13, KeyFont::Window, KeyRole::Operation, "экспонента", "Число e в степени этого числа"},
    {"SpeedButton33", 176, 88, 33, 33, "%", 14, KeyFont::Window, KeyRole::Operation, "процент", "Столько процентов от следующего числа"},
    {"SpeedButton34", 216, 88, 33, 33, "div", 15, KeyFont::Window, KeyRole::Operation, "целочисленное деление", "Целая часть частного"},
    {"SpeedButton35", 256, 88, 33, 33, "mod", 16, KeyFont::Window, KeyRole::Operation, "остаток от деления", "Остаток от деления"},
    {"SpeedButton36", 296, 88, 33, 33, "Pi", 17, KeyFont::Window, KeyRole::Operation, "число пи", "Число пи"},
    {"SpeedButton37", 336, 88, 33, 33, "R", 18, KeyFont::Window, KeyRole::Operation, "округление", "Округляет число до ближайшего целого"},
    {"SpeedButton38", 136, 128, 33, 33, "sum", 19, KeyFont::Window, KeyRole::Operation, "сумма ряда", "Сумма целых чисел от этого до следующего"},
    {"SpeedButton39", 176, 128, 33, 33, "1/x", 20, KeyFont::Window, KeyRole::Operation, "обратное число", "Единица, делённая на число"},
    {"SpeedButton40", 216, 128, 33, 33, "hyp", 21, KeyFont::Window, KeyRole::Operation, "гипотенуза", "Гипотенуза по двум катетам"},
    {"SpeedButton41", 256, 128, 33, 33, "cv", 22, KeyFont::Window, KeyRole::Operation, "объём цилиндра", "Объём цилиндра по радиусу и высоте"},
    {"SpeedButton42", 296, 128, 33, 33, "sec", 23, KeyFont::Window, KeyRole::Operation, "секанс", "Секанс угла в радианах"},
    {"SpeedButton43", 336, 128, 33, 33, "csc", 24, KeyFont::Window, KeyRole::Operation, "косеканс", "Косеканс угла в радианах"},
    {"SpeedButton44", 136, 168, 33, 33, "sin", 25, KeyFont::Window, KeyRole::Operation, "синус", "Синус угла в радианах"},
    {"SpeedButton45", 176, 168, 33, 33, "cos", 26, KeyFont::Window, KeyRole::Operation, "косинус", "Косинус угла в радианах"},
    {"SpeedButton46", 216, 168, 33, 33, "tg", 27, KeyFont::Window, KeyRole::Operation, "тангенс", "Тангенс угла в радианах"},
    {"SpeedButton47", 256, 168, 33, 33, "ctg", 28, KeyFont::Window, KeyRole::Operation, "котангенс", "Котангенс угла в радианах"},
    {"SpeedButton48", 296, 168, 33, 33, "asin", 29, KeyFont::Window, KeyRole::Operation, "арксинус", "Арксинус числа, в радианах"},
    {"SpeedButton49", 336, 168, 33, 33, "acos", 30, KeyFont::Window, KeyRole::Operation, "арккосинус", "Арккосинус числа, в радианах"},
    {"SpeedButton50", 136, 208, 33, 33, "atg", 31, KeyFont::Window, KeyRole::Operation, "арктангенс", "Арктангенс числа, в радианах"},
    {"SpeedButton51", 176, 208, 33, 33, "actg", 32, KeyFont::Window, KeyRole::Operation, "арккотангенс", "Арккотангенс числа, в радианах"},
    {"SpeedButton77", 296, 208, 33, 33, "tgh", 35, KeyFont::Window, KeyRole::Operation, "гиперболический тангенс", "Гиперболический тангенс числа"},
    {"SpeedButton78", 216, 208, 33, 33, "sinh", 33, KeyFont::Window, KeyRole::Operation, "гиперболический синус", "Гиперболический синус числа"},
    {"SpeedButton79", 256, 208, 33, 33, "cosh", 34, KeyFont::Window, KeyRole::Operation, "гиперболический косинус", "Гиперболический косинус числа"},
    {"SpeedButton80", 336, 208, 33, 33, "ctgh", 36, KeyFont::Window, KeyRole::Operation, "гиперболический котангенс", "Гиперболический котангенс числа"},
    {"SpeedButton81", 8, 208, 33, 33, "pars", 0, KeyFont::Window, KeyRole::Formula, "вычислить выражение", "Вычисляет выражение на экране"},
};
// clang-format on

}  // namespace

// The span views the static array itself, so the window's click handlers that capture a row by
// reference keep pointing at live data.
std::span<const KeyRow> Keypad() { return kKeys; }

// The edge lists are rebuilt from the whole table on every call, so adding or moving a key can
// renumber the places of other keys with no further edits.
KeyPlace PlaceOf(const KeyRow& key) {
  // Rows and columns are the distinct top and left edges; a wide key spans every column whose
  // left edge it covers.
  std::vector<int> tops, lefts;
  // One top and one left per key, duplicates included; the sort and unique below reduce them to
  // the grid lines.
  for (const KeyRow& row : kKeys) {
    tops.push_back(row.top);
    lefts.push_back(row.left);
  }
  // With the current table this leaves seven tops (8, 48, 88, 128, 168, 208, 248) and nine lefts
  // (8, 48, 88, 136, 176, 216, 256, 296, 336).
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
  KeyPlace place;
  // The index of the key's own top among the sorted tops, plus one; for a table key that top is
  // always present, so "=" at top 248 lands at index 6, row 7.
  place.row =
      static_cast<int>(std::lower_bound(tops.begin(), tops.end(), key.top) - tops.begin()) + 1;
  // A column counts when its left edge lies in [left, left + width); a key's own left is always
  // inside, so every table key gets at least one column.
  for (std::size_t i = 0; i < lefts.size(); ++i) {
    if (lefts[i] < key.left || lefts[i] >= key.left + key.width) continue;
    // The first match sets first_column once, while last_column keeps moving to the latest, which
    // is the rightmost because lefts is sorted. For "=" (left 88, width 241) the range 88..328
    // covers lefts 88 to 296, giving columns 3 to 8; "Excel" (left 48, width 73) gets columns 2 to
    // 3.
    if (place.first_column == 0) place.first_column = static_cast<int>(i) + 1;
    place.last_column = static_cast<int>(i) + 1;
  }
  return place;
}

QString SpokenDescription(const KeyRow& key) {
  const KeyPlace place = PlaceOf(key);
  // A single column reads "строка 1, столбец 1" for the "1" key; a span reads "строка 7, столбцы
  // 3–8" for "=", with an en dash between the bounds.
  const QString where =
      place.first_column == place.last_column
          ? QStringLiteral("строка %1, столбец %2").arg(place.row).arg(place.first_column)
          : QStringLiteral("строка %1, столбцы %2–%3")
                .arg(place.row)
                .arg(place.first_column)
                .arg(place.last_column);
  // The description comes first, so the spoken text and the tooltip's first line begin alike; the
  // place follows after a semicolon.
  return QString::fromUtf8(key.description) + QStringLiteral("; ") + where;
}

// A linear search comparing C strings by content, returning the first row whose objectName
// matches; the pointer addresses the static table itself.
const KeyRow* KeyNamed(const char* name) {
  for (const KeyRow& key : kKeys) {
    if (std::strcmp(key.name, name) == 0) return &key;
  }
  // An unknown name gives null, so callers must check before using the row.
  return nullptr;
}

}  // namespace zerdan::app
