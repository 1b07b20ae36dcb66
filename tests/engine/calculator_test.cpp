// The calculator driven by keystroke scripts: keys and typed texts in, display and messages out.

#include "engine/calculator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/key_script.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

using testing::RunScript;
using testing::SeparatorScope;

// The error report of "=".
const Message kReport{"Недопустимая операция!", "Ошибка в расчёте", MessageIcon::Error, false};

// The standard error box for a display text that is no number, full stop included.
Message NotANumber(const std::string& text) {
  // The display text is quoted with its blanks kept, the sentence ends in a full stop, and the
  // final flag marks the standard box, unlike kReport.
  return Message{"'" + text + "' is not a valid floating point value.", "Zerdan 3.0",
                 MessageIcon::Error, true};
}

// Each row runs on a fresh Calculator. Its name becomes the test name, so it must be unique within
// its suite and use only letters and digits.
struct Scenario {
  const char* name;
  const char* script;
  const char* display;            // the display at the end
  // An empty list asserts that no message appeared at all.
  std::vector<Message> messages;  // every message shown on the way, in order
  // The decimal separator in force during the run. The comma default explains results such as
  // "6,28318530717958"; rows ending in '.' check the point.
  char separator = ',';
};

// Lets gtest print a failing row as its name and script instead of raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name << ": " << s.script; }

class KeystrokeScript : public ::testing::TestWithParam<Scenario> {};

TEST_P(KeystrokeScript, ShowsDisplayAndMessages) {
  const Scenario& s = GetParam();
  // Declared before the Calculator, so the separator setting holds for the calculator's whole life
  // in this test.
  SeparatorScope separator(s.separator);
  Calculator calculator;
  const auto outcome = RunScript(calculator, s.script);
  EXPECT_EQ(outcome.display, s.display) << s.script;
  EXPECT_EQ(outcome.messages, s.messages) << s.script;
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

// The sequences of the two-step protocol: what "=" repeats, what survives which key.
const Scenario kSequences[] = {
    {"AddShowsSum", "2 + 3 =", "5", {}},
    {"SecondEqualsAddsFirstOperandToTheShownResult", "2 + 3 = =", "7", {}},
    {"ThirdEqualsAddsAgain", "2 + 3 = = =", "9", {}},
    {"EqualsOnEmptyDisplayReadsZeroForAdd", "5 + =", "5", {}},
    {"EqualsOnEmptyDisplayReadsZeroForMultiply", "5 * =", "0", {}},
    {"EqualsOnEmptyDisplayDividesByZero", "5 / =", "", {kReport}},
    {"EqualsAfterReportRepeatsWithEmptiedDisplay", "6 + ‹abc› = =", "6", {kReport}},
    {"EqualsAfterDivisionReportReportsAgain", "5 / = =", "", {kReport, kReport}},
    {"EqualsRepeatsWithNewSecondOperand", "10 - 3 = ‹1› =", "9", {}},
    {"TwoOperationKeysInARowTakeZeroAsFirstOperand", "5 + - 3 =", "-3", {}},
    {"LaterOperationKeyReplacesPendingOperation", "6 + ‹4› * 3 =", "12", {}},
    {"ClearBetweenOperationAndEqualsKeepsOperation", "5 + C 3 =", "8", {}},
    {"ClearAfterResultKeepsOperationForEquals", "5 + 3 = C =", "5", {}},
    {"DigitsAfterResultAppendToIt", "2 + 3 = 1", "51", {}},
    {"OperationKeyEmptiesDisplay", "7 sqr", "", {}},
    {"OneOperandOperationIgnoresSecondOperand", "3 sqr ‹abc› C 100 =", "9", {}},
    {"ResultsTravelAsShownText", "Pi = * 2 =", "6,28318530717958", {}},
    {"ThirdOfThreeTimesThreeIsNotOne", "1 / 3 = * 3 =", "0,999999999999999", {}},
    {"PiIgnoresBothDisplays", "‹123› Pi ‹-5› =", "3,14159265358979", {}},
    {"EqualsWithNothingPendingLeavesDisplayAsTyped", "‹1,50› =", "1,50", {}},
    {"EqualsWithNothingPendingLeavesBlanks", "‹ 7 › =", " 7 ", {}},
    {"EqualsWithNothingPendingReportsNoNumber", "‹abc› =", "", {kReport}},
};
// In "2 + 3 = =", the second "=" adds the first operand 2 to the shown 5, giving 7. In "10 - 3 =
// ‹1› =", the typed 1 becomes the new second operand: 10 − 1 = 9. In "5 + - 3 =", the minus key
// reads the display emptied by "+" as zero, so 0 − 3 = −3. "1 / 3 = * 3 =" gives 0,999999999999999
// because the result goes on as its shown 15-digit text, not as the exact quotient.
INSTANTIATE_TEST_SUITE_P(Sequences, KeystrokeScript, ::testing::ValuesIn(kSequences), ScenarioName);

// A display that is no number, at each kind of key.
const Scenario kNotANumber[] = {
    {"AtOperationKeyStandardBoxAndDisplayKept", "‹abc› +", "abc", {NotANumber("abc")}},
    {"AtOperationKeyPendingOperationSurvives", "2 + ‹abc› * ‹3› =", "5", {NotANumber("abc")}},
    {"AtOneOperandKeyStandardBox", "‹1,2,3› sin", "1,2,3", {NotANumber("1,2,3")}},
    {"AtPiKeyStandardBox", "‹x› Pi", "x", {NotANumber("x")}},
    {"AtEqualsReportAndEmptyDisplay", "2 + ‹abc› =", "", {kReport}},
    {"AtEqualsInfFromEarlierText", "2 + ‹INF› =", "", {kReport}},
    {"BlanksOnlyAtOperationKey", "‹   › +", "   ", {NotANumber("   ")}},
    {"CommaKeyTwiceMakesNoNumber", "1 , 2 , 3 +", "1,2,3", {NotANumber("1,2,3")}},
    {"PointIsNoSeparatorWithComma", "‹0.5› sqrt", "0.5", {NotANumber("0.5")}},
    {"CommaIsNoSeparatorWithPoint", "‹0,5› sqrt", "0,5", {NotANumber("0,5")}, '.'},
    {"CommaKeyAppendsCommaWithPointSeparator", "1 , 5 +", "1,5", {NotANumber("1,5")}, '.'},
    {"AtSignKeyStandardBoxAndDisplayKept", "‹abc› +/-", "abc", {NotANumber("abc")}},
    {"DigitsStillAppendToNoNumber", "‹abc› 1 2", "abc12", {}},
};
// In "2 + ‹abc› * ‹3› =", the "*" finds no number: it shows the standard box, keeps "abc" and
// leaves the add pending, so "=" gives 2 + 3 = 5. At "=", the same failure gives kReport and an
// empty display instead. Under the comma separator "0.5" is no number, and under the point "0,5"
// is none. The comma key always appends a literal comma, so "1 , 5 +" fails under the point
// separator.
INSTANTIATE_TEST_SUITE_P(NotANumber, KeystrokeScript, ::testing::ValuesIn(kNotANumber),
                         ScenarioName);

// Digit, comma, sign, "C", memory.
const Scenario kSimpleKeys[] = {
    {"DigitsAppend", "1 2 3", "123", {}},
    {"LeadingZerosKept", "0 0 7", "007", {}},
    {"DigitsAppendToTypedText", "‹-4› 2", "-42", {}},
    {"CommaKeyAppendsLiteralComma", "1 , 2 , 3", "1,2,3", {}},
    {"CommaKeyWithSeparatorComma", "1 , 5 + 1 =", "2,5", {}},
    {"CommaAloneReadsAsZero", ", + 4 =", "4", {}},
    {"ClearEmptiesDisplay", "‹12,5› C", "", {}},
    {"SignOnEmptyDisplayGivesZero", "+/-", "0", {}},
    {"SignOfFive", "5 +/-", "-5", {}},
    {"SignOfMinusFive", "‹-5› +/-", "5", {}},
    {"SignOfMinusZeroGivesZero", "‹-0› +/-", "0", {}},
    {"SignRewritesExponentForm", "‹1e3› +/-", "-1000", {}},
    {"SignRewritesInResultFormat", "‹1,50› +/-", "-1,5", {}},
    {"SignRewritesWithPointSeparator", "‹1.50› +/-", "-1.5", {}, '.'},
    {"SignTwiceRestoresValue", "‹0,25› +/- +/-", "0,25", {}},
    {"SignTouchesNoOperand", "2 + 3 +/- =", "-1", {}},
    {"MemoryStoresAndRecallsText", "‹12,5› M C M+", "12,5", {}},
    {"MemoryKeepsDisplay", "9 M", "9", {}},
    {"MemoryRecallBeforeStoreEmptiesDisplay", "‹5› M+", "", {}},
    {"MemoryStoresEmptyText", "M ‹5› M+", "", {}},
    {"MemoryKeepsNoNumberCharacterForCharacter", "‹ 1,2,3 x› M C M+", " 1,2,3 x", {}},
    {"MemoryRecallReplacesDisplay", "3 M C 4 M+", "3", {}},
    {"MemoryRecallAsSecondOperand", "4 M + M+ =", "8", {}},
    {"MemorySurvivesOperationAndEquals", "7 M * 2 = M+", "7", {}},
};
// "+/-" rewrites the display as a number in result format: "1,50" becomes "-1,5", "1e3" becomes
// "-1000", "-0" becomes "0", and an empty display counts as zero. Memory keeps the display text
// character for character, blanks and non-numbers included; recalling before any store gives the
// empty text. In "4 M + M+ =", the recalled "4" is the second operand, so 4 + 4 = 8.
INSTANTIATE_TEST_SUITE_P(SimpleKeys, KeystrokeScript, ::testing::ValuesIn(kSimpleKeys),
                         ScenarioName);

// Each operation's main path and its guard or raising condition, through the keys.
const Scenario kOperations[] = {
    {"Subtract", "2 - 5 =", "-3", {}},
    {"MultiplyFractions", "‹1,5› * ‹2,5› =", "3,75", {}},
    {"MultiplyWithPointSeparator", "‹1.5› * ‹2.5› =", "3.75", {}, '.'},
    {"AddOverflows", "‹1e4932› + ‹1e4932› =", "", {kReport}},
    {"DivideThirds", "2 / 3 =", "0,666666666666667", {}},
    {"DivideByZeroReports", "5 / 0 =", "", {kReport}},
    {"ZeroDividedShowsZero", "0 / 5 =", "0", {}},
    {"ZeroDividedByNegativeShowsZero", "0 / ‹-5› =", "0", {}},
    {"ZeroDividedByZeroReports", "0 / 0 =", "", {kReport}},
    {"Square", "‹-12› sqr =", "144", {}},
    {"SquareOverflows", "‹1e2500› sqr =", "", {kReport}},
    {"SquareRoot", "2 sqrt =", "1,4142135623731", {}},
    {"SquareRootOfNegativeReports", "‹-4› sqrt =", "", {kReport}},
    {"SquareRootOfMinusZero", "‹-0› sqrt =", "0", {}},
    {"FactorialOfThree", "3 fact =", "6", {}},
    {"FactorialOfZero", "0 fact =", "1", {}},
    {"FactorialOfNegative", "‹-3,5› fact =", "1", {}},
    {"FactorialOfFraction", "‹2,5› fact =", "1,875", {}},
    {"FactorialOf1754", "1754 fact =", "1,97926189010501E4930", {}},
    {"FactorialOf1755Overflows", "1755 fact =", "", {kReport}},
    {"FactorialOfHugeOverflows", "‹1e30› fact =", "", {kReport}},
    {"Cube", "‹-3› X3 =", "-27", {}},
    {"CubeOverflows", "‹1e2000› X3 =", "", {kReport}},
    {"PowerWhole", "2 Xn 10 =", "1024", {}},
    {"PowerZeroToZero", "0 Xn 0 =", "1", {}},
    {"PowerZeroToNegativeReports", "0 Xn ‹-1› =", "", {kReport}},
    {"PowerNegativeBaseOddWhole", "‹-2› Xn 3 =", "-8", {}},
    {"PowerNegativeBaseFractionReports", "‹-8› Xn ‹0,5› =", "", {kReport}},
    {"PowerTinyResultOfHugeIntermediateReports", "10 Xn ‹-5000› =", "", {kReport}},
    {"PowerFractional", "‹1,5› Xn ‹2,5› =", "2,75567596063108", {}},
    {"PowerNegativeWhole", "2 Xn ‹-2› =", "0,25", {}},
    {"Log2", "8 lg2 =", "3", {}},
    {"Log2Fraction", "10 lg2 =", "3,32192809488736", {}},
    {"Log2GuardZeroKeepsDisplay", "0 lg2 5 =", "5", {}},
    {"Ln", "10 ln =", "2,30258509299405", {}},
    {"LnGuardNegativeKeepsDisplay", "‹-1› ln ‹7› =", "7", {}},
    {"LnGuardKeepsEmptyDisplay", "‹-1› ln =", "", {}},
    {"Log10", "1000 lg10 =", "3", {}},
    {"GuardedOperationStillConvertsDisplayFirst", "‹-0› lg10 ‹abc› =", "", {kReport}},
    {"Log10GuardMinusZeroKeepsNumber", "‹-0› lg10 ‹4,0› =", "4,0", {}},
    {"Exp", "1 exp =", "2,71828182845905", {}},
    {"ExpOverflows", "12000 exp =", "", {kReport}},
    {"ExpUnderflowsToZero", "‹-12000› exp =", "0", {}},
    {"ExpDenormalShowsZero", "‹-11390› exp =", "0", {}},
    {"Percent", "50 % 200 =", "100", {}},
    {"DivTruncates", "7 div 2 =", "3", {}},
    {"DivTruncatesTowardZero", "‹-7› div 2 =", "-3", {}},
    {"ModTakesSignOfFirst", "‹-7› mod 2 =", "-1", {}},
    {"ModOfNegativeDivisor", "7 mod ‹-2› =", "1", {}},
    {"DivByZeroReports", "7 div 0 =", "", {kReport}},
    {"DivZeroByZeroReports", "0 div 0 =", "", {kReport}},
    {"ModByRoundedZeroReports", "7 mod ‹0,4› =", "", {kReport}},
    {"DivRoundsOperandsFirst", "‹2,5› div 1 =", "2", {}},
    {"DivOutOfRangeReports", "‹1e19› div 1 =", "", {kReport}},
    {"DivMostNegativeByMinusOneWraps",
     "‹-9223372036854775808› div ‹-1› =",
     "-9,22337203685478E18",
     {}},
    {"Pi", "Pi =", "3,14159265358979", {}},
    {"RoundTieDown", "‹2,5› R =", "2", {}},
    {"RoundTieUp", "‹3,5› R =", "4", {}},
    {"RoundNegativeTie", "‹-2,5› R =", "-2", {}},
    {"RoundOutOfRangeReports", "‹1e19› R =", "", {kReport}},
    {"SumOneToHundred", "1 sum 100 =", "5050", {}},
    {"SumEmptyRange", "5 sum 1 =", "0", {}},
    {"SumWraps", "1 sum 100000 =", "705082704", {}},
    {"SumFullRange", "‹-2147483648› sum 2147483647 =", "-2147483648", {}},
    {"SumTakesLow32BitsOfOperands", "‹4294967297› sum ‹4294967299› =", "6", {}},
    {"SumOutOfRangeReports", "1 sum ‹1e19› =", "", {kReport}},
    {"Reciprocal", "4 1/x =", "0,25", {}},
    {"ReciprocalGuardZeroKeepsDisplay", "0 1/x 5 =", "5", {}},
    {"ReciprocalOfDenormalOverflows", "‹1e-4940› 1/x =", "", {kReport}},
    {"Hypotenuse", "3 hyp 4 =", "5", {}},
    {"HypotenuseSquaresOverflow", "‹1e2500› hyp 1 =", "", {kReport}},
    {"CylinderVolume", "2 cv 3 =", "37,6991118430775", {}},
    {"Secant", "1 sec =", "1,85081571768093", {}},
    {"SecantBeyondTwoTo63Reports", "‹1e19› sec =", "", {kReport}},
    {"Cosecant", "1 csc =", "1,18839510577812", {}},
    {"CosecantOfZeroReports", "0 csc =", "", {kReport}},
    {"CosecantBeyondTwoTo63Reports", "‹-1e19› csc =", "", {kReport}},
    {"Sine", "1 sin =", "0,841470984807897", {}},
    {"SineBelowTwoTo63Reduces", "‹9223372036854775807› sin =", "0,530335266220224", {}},
    {"SineBeyondTwoTo63IsZero", "‹1e19› sin =", "0", {}},
    {"Cosine", "1 cos =", "0,54030230586814", {}},
    {"CosineBeyondTwoTo63IsZero", "‹1e19› cos =", "0", {}},
    {"Tangent", "1 tg =", "1,5574077246549", {}},
    {"TangentBeyondTwoTo63Reports", "‹1e19› tg =", "", {kReport}},
    {"Cotangent", "1 ctg =", "0,642092615934331", {}},
    {"CotangentOfZeroReports", "0 ctg =", "", {kReport}},
    {"CotangentBeyondTwoTo63Reports", "‹1e19› ctg =", "", {kReport}},
    {"ArcSine", "‹-0,5› asin =", "-0,523598775598299", {}},
    {"ArcSineOfOne", "1 asin =", "1,5707963267949", {}},
    {"ArcSineOutsideReports", "2 asin =", "", {kReport}},
    {"ArcCosine", "‹0,5› acos =", "1,0471975511966", {}},
    {"ArcCosineOfMinusOne", "‹-1› acos =", "3,14159265358979", {}},
    {"ArcCosineOutsideReports", "‹-1,5› acos =", "", {kReport}},
    {"ArcTangent", "1 atg =", "0,785398163397448", {}},
    {"ArcCotangentOfZero", "0 actg =", "1,5707963267949", {}},
    {"ArcCotangentOfMinusOne", "‹-1› actg =", "-0,785398163397448", {}},
    {"ArcCotangentOfOne", "1 actg =", "0,785398163397448", {}},
    {"HyperbolicSine", "1 sinh =", "1,1752011936438", {}},
    {"HyperbolicSineNearZero", "‹1e-17› sinh =", "0", {}},
    {"HyperbolicSineOverflows", "‹-12000› sinh =", "", {kReport}},
    {"HyperbolicCosine", "‹-2› cosh =", "3,76219569108363", {}},
    {"HyperbolicCosineNearZero", "‹1e-17› cosh =", "1", {}},
    {"HyperbolicCosineExponentialOverflows", "11357 cosh =", "", {kReport}},
    {"HyperbolicTangent", "1 tgh =", "0,761594155955765", {}},
    {"HyperbolicTangentNearZero", "‹1e-17› tgh =", "0", {}},
    {"HyperbolicTangentExponentialOverflows", "12000 tgh =", "", {kReport}},
    {"HyperbolicCotangent", "1 ctgh =", "1,31303528549933", {}},
    {"HyperbolicCotangentNearZeroReports", "‹1e-17› ctgh =", "", {kReport}},
    {"HyperbolicCotangentOfZeroReports", "0 ctgh =", "", {kReport}},
};
// The sum rows wrap to 32 bits. 1..100000 totals 5000050000, less 2^32 gives 705082704; 4294967297
// and 4294967299 keep only their low bits 1 and 3, so 1 + 2 + 3 = 6. The factorial rows fit a
// product stepping down by one over positive factors: 2,5 × 1,5 × 0,5 = 1,875, and a negative
// start gives 1. Rounding sends ties to even: 2,5 gives 2 and 3,5 gives 4. Past 2^63, sine and
// cosine give 0 while the other trigonometric keys report.
INSTANTIATE_TEST_SUITE_P(Operations, KeystrokeScript, ::testing::ValuesIn(kOperations),
                         ScenarioName);

// After "4 sqr", operand 1 is 4 and square is pending; the failed "+" on "x" shows its box but
// rewrites neither.
TEST(CalculatorState, OperationKeyChangesNothingWhenDisplayIsNoNumber) {
  Calculator calculator;
  RunScript(calculator, "4 sqr ‹x› +");
  EXPECT_EQ(calculator.Operand1(), 4);
  EXPECT_EQ(calculator.PendingOperation(), kSquare);
}

// The failing second "=" reports on "x", yet operand 2 stays 3, with 2 and the pending add
// untouched.
TEST(CalculatorState, EqualsKeepsEarlierSecondOperandWhenDisplayIsNoNumber) {
  Calculator calculator;
  RunScript(calculator, "2 + 3 = ‹x› =");
  EXPECT_EQ(calculator.Operand2(), 3);
  EXPECT_EQ(calculator.Operand1(), 2);
  EXPECT_EQ(calculator.PendingOperation(), kAdd);
}

// The second operand is stored before the operation runs, so it is 0 even though the division
// failed. The next "=" on a typed 7 replaces it, while the first operand 5 stays.
TEST(CalculatorState, EqualsKeepsSecondOperandReadBeforeFailure) {
  Calculator calculator;
  RunScript(calculator, "5 / 0 =");
  EXPECT_EQ(calculator.Operand2(), 0);
  RunScript(calculator, "7 =");
  EXPECT_EQ(calculator.Operand2(), 7);
  EXPECT_EQ(calculator.Operand1(), 5);
}

// A pending operation of 0 stands for none, as distinct from constants such as kAdd.
TEST(CalculatorState, StartsWithNothingPending) {
  Calculator calculator;
  EXPECT_EQ(calculator.Operand1(), 0);
  EXPECT_EQ(calculator.Operand2(), 0);
  EXPECT_EQ(calculator.PendingOperation(), 0);
  EXPECT_EQ(calculator.MemoryText(), "");
}

TEST(CalculatorState, EqualsWithNothingPendingStillReadsSecondOperand) {
  Calculator calculator;
  RunScript(calculator, "‹25› =");
  EXPECT_EQ(calculator.Operand2(), 25);
  EXPECT_EQ(calculator.PendingOperation(), 0);
}

// After 6 × 7 = 42, "M" stores "42". "C", "M+" and "1 +/-" then change only the display ("42" →
// "421" → "-421"), never the operands or the pending operation.
TEST(CalculatorState, ClearAndMemoryKeysLeaveOperandsAlone) {
  Calculator calculator;
  RunScript(calculator, "6 * 7 = M C M+ 1 +/-");
  EXPECT_EQ(calculator.Operand1(), 6);
  EXPECT_EQ(calculator.Operand2(), 7);
  EXPECT_EQ(calculator.PendingOperation(), kMultiply);
  EXPECT_EQ(calculator.MemoryText(), "42");
}

// The text is split on the two-byte sequence "\n\r" in that order. A text broken by "\r\n" yields
// one line and fails the count, and any other break left inside a line fails the per-line check.
TEST(AboutBox, ThreeLinesBrokenByLineFeedThenCarriageReturnWithNoMadeUpAddresses) {
  const Calculator calculator;
  const Reaction r = calculator.About();
  EXPECT_FALSE(r.display.has_value());
  ASSERT_TRUE(r.message.has_value());
  const Message& m = *r.message;
  EXPECT_EQ(m.caption, "О программе");
  EXPECT_EQ(m.icon, MessageIcon::Information);
  EXPECT_FALSE(m.standard_error_box);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = m.text.find("\n\r", start)) != std::string::npos; start = at + 2) {
    lines.push_back(m.text.substr(start, at - start));
  }
  lines.push_back(m.text.substr(start));
  ASSERT_EQ(lines.size(), 3u) << m.text;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray break in: " << line;
  }
  EXPECT_EQ(lines[0], "Программа Zerdan 3.0");
  EXPECT_TRUE(lines[1].starts_with("Автор программы: ") && lines[1].ends_with(".")) << lines[1];
  EXPECT_EQ(lines[2], "Дата выпуска: 14.08.2003.");
  // Together with the '@' check, this keeps the author line free of any mail-like address.
  EXPECT_EQ(m.text.find("example"), std::string::npos) << m.text;
  EXPECT_EQ(m.text.find('@'), std::string::npos) << m.text;
}

// "About" between the operand and "=" touches neither the pending add nor the display, so "="
// still gives 5, and the one message is the about box.
TEST(AboutBox, ChangesNothing) {
  Calculator calculator;
  const auto outcome = RunScript(calculator, "2 + 3 About =", "");
  EXPECT_EQ(outcome.display, "5");
  ASSERT_EQ(outcome.messages.size(), 1u);
  EXPECT_EQ(outcome.messages[0].caption, "О программе");
}

// One row of the full-stop rule: the message passed in and the text the box must show.
struct FullStopRow {
  const char* name;
  const char* message;
  const char* shown;
};

void PrintTo(const FullStopRow& row, std::ostream* os) { *os << row.name; }

class StandardErrorBoxText : public ::testing::TestWithParam<FullStopRow> {};

// A full stop is added only when the last byte sorts after '.'. Letters, digits and '/' get one,
// while a quote, '!', ',' and a blank sort before it and get none. The last UTF-8 byte of a
// Cyrillic letter, at least 0x80, must count as after it. A final '.' is not doubled, and an empty
// message stays empty.
TEST_P(StandardErrorBoxText, AppendsFullStopAfterCharactersSortingAfterIt) {
  const Message m = StandardErrorBox(GetParam().message);
  EXPECT_EQ(m.text, GetParam().shown);
  EXPECT_EQ(m.caption, "Zerdan 3.0");
  EXPECT_EQ(m.icon, MessageIcon::Error);
  EXPECT_TRUE(m.standard_error_box);
}

const FullStopRow kFullStops[] = {
    {"Letter", "value", "value."},
    {"Digit", "code 7", "code 7."},
    {"QuoteSortsBefore", "'abc'", "'abc'"},
    {"Slash", "a/", "a/."},
    {"FullStopNotDoubled", "done.", "done."},
    {"ExclamationSortsBefore", "stop!", "stop!"},
    {"CommaSortsBefore", "a,", "a,"},
    {"BlankSortsBefore", "a ", "a "},
    {"HighByteSortsAfter", "Ошибка", "Ошибка."},
    {"EmptyStaysEmpty", "", ""},
};
// The lambda names each test after its row, so row names must be unique.
INSTANTIATE_TEST_SUITE_P(Rule, StandardErrorBoxText, ::testing::ValuesIn(kFullStops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zerdan
