#include "app/keypad.h"

#include <cstring>
#include <iterator>

namespace zerdan::app {

namespace {

// clang-format off
const KeyRow kKeys[] = {
    {"one", 8, 8, 33, 33, "1", 0, KeyFont::Digit, KeyRole::Digit, "один", "Дописывает цифру 1 в конец текста на экране"},
    {"two", 48, 8, 33, 33, "2", 0, KeyFont::Digit, KeyRole::Digit, "два", "Дописывает цифру 2 в конец текста на экране"},
    {"three", 88, 8, 33, 33, "3", 0, KeyFont::Digit, KeyRole::Digit, "три", "Дописывает цифру 3 в конец текста на экране"},
    {"four", 8, 48, 33, 33, "4", 0, KeyFont::Digit, KeyRole::Digit, "четыре", "Дописывает цифру 4 в конец текста на экране"},
    {"five", 48, 48, 33, 33, "5", 0, KeyFont::Digit, KeyRole::Digit, "пять", "Дописывает цифру 5 в конец текста на экране"},
    {"six", 88, 48, 33, 33, "6", 0, KeyFont::Digit, KeyRole::Digit, "шесть", "Дописывает цифру 6 в конец текста на экране"},
    {"seven", 8, 88, 33, 33, "7", 0, KeyFont::Digit, KeyRole::Digit, "семь", "Дописывает цифру 7 в конец текста на экране"},
    {"eight", 48, 88, 33, 33, "8", 0, KeyFont::Digit, KeyRole::Digit, "восемь", "Дописывает цифру 8 в конец текста на экране"},
    {"nine", 88, 88, 33, 33, "9", 0, KeyFont::Digit, KeyRole::Digit, "девять", "Дописывает цифру 9 в конец текста на экране"},
    {"ten", 8, 128, 33, 33, "0", 0, KeyFont::Digit, KeyRole::Digit, "ноль", "Дописывает цифру 0 в конец текста на экране"},
    {"negate", 48, 128, 33, 33, "+/-", 0, KeyFont::Window, KeyRole::Sign, "смена знака", "Меняет знак числа на экране"},
    {"period", 88, 128, 33, 33, ",", 0, KeyFont::Window, KeyRole::Comma, "запятая", "Дописывает десятичную запятую в конец текста на экране"},
    {"SpeedButton13", 136, 8, 33, 33, "+", 1, KeyFont::Window, KeyRole::Operation, "плюс", "Сложение: прибавляет к этому числу следующее"},
    {"SpeedButton14", 176, 8, 33, 33, "-", 2, KeyFont::Window, KeyRole::Operation, "минус", "Вычитание: отнимает от этого числа следующее"},
    {"SpeedButton15", 216, 8, 33, 33, "*", 3, KeyFont::Window, KeyRole::Operation, "умножить", "Умножение этого числа на следующее"},
    {"SpeedButton16", 256, 8, 33, 33, "/", 4, KeyFont::Window, KeyRole::Operation, "разделить", "Деление этого числа на следующее"},
    {"SpeedButton17", 296, 8, 33, 33, "sqr", 5, KeyFont::Window, KeyRole::Operation, "квадрат", "Квадрат числа"},
    {"SpeedButton18", 336, 8, 33, 33, "sqrt", 6, KeyFont::Window, KeyRole::Operation, "квадратный корень", "Квадратный корень из числа"},
    {"SpeedButton19", 8, 168, 33, 33, "C", 0, KeyFont::Window, KeyRole::Clear, "очистить", "Очищает экран; выбранная операция и память остаются"},
    {"SpeedButton20", 48, 168, 33, 33, "M", 0, KeyFont::Window, KeyRole::MemoryStore, "запомнить", "Запоминает текст экрана"},
    {"SpeedButton21", 88, 168, 33, 33, "M+", 0, KeyFont::Window, KeyRole::MemoryRecall, "вызвать из памяти", "Возвращает запомненный текст на экран"},
    {"SpeedButton22", 48, 208, 73, 33, "Excel", 0, KeyFont::Window, KeyRole::Spreadsheet, "вычислить в электронной таблице", "Спрашивает выражение и вычисляет его в электронной таблице"},
    {"SpeedButton23", 88, 248, 241, 33, "=", 0, KeyFont::Equals, KeyRole::Equals, "равно", "Выполняет выбранную операцию над двумя числами"},
    {"SpeedButton24", 336, 248, 33, 33, "Exit", 0, KeyFont::Window, KeyRole::Exit, "выход", "Закрывает калькулятор"},
    {"SpeedButton25", 8, 248, 73, 33, "About", 0, KeyFont::Window, KeyRole::About, "о программе", "Показывает сведения о программе"},
    {"SpeedButton26", 136, 48, 33, 33, "fact", 7, KeyFont::Window, KeyRole::Operation, "факториал", "Факториал числа"},
    {"SpeedButton27", 176, 48, 33, 33, "X3", 8, KeyFont::Window, KeyRole::Operation, "куб", "Куб числа"},
    {"SpeedButton28", 216, 48, 33, 33, "Xn", 9, KeyFont::Window, KeyRole::Operation, "степень", "Возводит это число в степень следующего"},
    {"SpeedButton29", 256, 48, 33, 33, "lg2", 10, KeyFont::Window, KeyRole::Operation, "двоичный логарифм", "Логарифм числа по основанию 2"},
    {"SpeedButton30", 296, 48, 33, 33, "ln", 11, KeyFont::Window, KeyRole::Operation, "натуральный логарифм", "Натуральный логарифм числа"},
    {"SpeedButton31", 336, 48, 33, 33, "lg10", 12, KeyFont::Window, KeyRole::Operation, "десятичный логарифм", "Логарифм числа по основанию 10"},
    {"SpeedButton32", 136, 88, 33, 33, "exp", 13, KeyFont::Window, KeyRole::Operation, "экспонента", "Число e в степени этого числа"},
    {"SpeedButton33", 176, 88, 33, 33, "%", 14, KeyFont::Window, KeyRole::Operation, "процент", "Столько процентов от следующего числа"},
    {"SpeedButton34", 216, 88, 33, 33, "div", 15, KeyFont::Window, KeyRole::Operation, "целочисленное деление", "Целая часть частного этого числа и следующего"},
    {"SpeedButton35", 256, 88, 33, 33, "mod", 16, KeyFont::Window, KeyRole::Operation, "остаток от деления", "Остаток от деления этого числа на следующее"},
    {"SpeedButton36", 296, 88, 33, 33, "Pi", 17, KeyFont::Window, KeyRole::Operation, "число пи", "Число пи"},
    {"SpeedButton37", 336, 88, 33, 33, "R", 18, KeyFont::Window, KeyRole::Operation, "округление", "Округляет число до ближайшего целого"},
    {"SpeedButton38", 136, 128, 33, 33, "sum", 19, KeyFont::Window, KeyRole::Operation, "сумма ряда", "Сумма целых чисел от этого числа до следующего"},
    {"SpeedButton39", 176, 128, 33, 33, "1/x", 20, KeyFont::Window, KeyRole::Operation, "обратное число", "Единица, делённая на число"},
    {"SpeedButton40", 216, 128, 33, 33, "hyp", 21, KeyFont::Window, KeyRole::Operation, "гипотенуза", "Гипотенуза прямоугольного треугольника с катетами из этого числа и следующего"},
    {"SpeedButton41", 256, 128, 33, 33, "cv", 22, KeyFont::Window, KeyRole::Operation, "объём цилиндра", "Объём цилиндра: радиус — это число, высота — следующее"},
    {"SpeedButton42", 296, 128, 33, 33, "sec", 23, KeyFont::Window, KeyRole::Operation, "секанс", "Секанс угла в радианах"},
    {"SpeedButton43", 336, 128, 33, 33, "csc", 24, KeyFont::Window, KeyRole::Operation, "косеканс", "Косеканс угла в радианах"},
    {"SpeedButton44", 136, 168, 33, 33, "sin", 25, KeyFont::Window, KeyRole::Operation, "синус", "Синус угла в радианах"},
    {"SpeedButton45", 176, 168, 33, 33, "cos", 26, KeyFont::Window, KeyRole::Operation, "косинус", "Косинус угла в радианах"},
    {"SpeedButton46", 216, 168, 33, 33, "tg", 27, KeyFont::Window, KeyRole::Operation, "тангенс", "Тангенс угла в радианах"},
    {"SpeedButton47", 256, 168, 33, 33, "ctg", 28, KeyFont::Window, KeyRole::Operation, "котангенс", "Котангенс угла в радианах"},
    {"SpeedButton48", 296, 168, 33, 33, "asin", 29, KeyFont::Window, KeyRole::Operation, "арксинус", "Угол в радианах, синус которого равен числу"},
    {"SpeedButton49", 336, 168, 33, 33, "acos", 30, KeyFont::Window, KeyRole::Operation, "арккосинус", "Угол в радианах, косинус которого равен числу"},
    {"SpeedButton50", 136, 208, 33, 33, "atg", 31, KeyFont::Window, KeyRole::Operation, "арктангенс", "Угол в радианах, тангенс которого равен числу"},
    {"SpeedButton51", 176, 208, 33, 33, "actg", 32, KeyFont::Window, KeyRole::Operation, "арккотангенс", "Угол в радианах, котангенс которого равен числу"},
    {"SpeedButton77", 296, 208, 33, 33, "tgh", 35, KeyFont::Window, KeyRole::Operation, "гиперболический тангенс", "Гиперболический тангенс числа"},
    {"SpeedButton78", 216, 208, 33, 33, "sinh", 33, KeyFont::Window, KeyRole::Operation, "гиперболический синус", "Гиперболический синус числа"},
    {"SpeedButton79", 256, 208, 33, 33, "cosh", 34, KeyFont::Window, KeyRole::Operation, "гиперболический косинус", "Гиперболический косинус числа"},
    {"SpeedButton80", 336, 208, 33, 33, "ctgh", 36, KeyFont::Window, KeyRole::Operation, "гиперболический котангенс", "Гиперболический котангенс числа"},
    {"SpeedButton81", 8, 208, 33, 33, "pars", 0, KeyFont::Window, KeyRole::Formula, "вычислить выражение", "Вычисляет всё выражение, набранное на экране"},
};
// clang-format on

}  // namespace

std::span<const KeyRow> Keypad() { return kKeys; }

const KeyRow* KeyNamed(const char* name) {
  for (const KeyRow& key : kKeys) {
    if (std::strcmp(key.name, name) == 0) return &key;
  }
  return nullptr;
}

}  // namespace zerdan::app
