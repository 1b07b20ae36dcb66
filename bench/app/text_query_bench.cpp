// What the display's text queries cost a screen reader on a long display: the screen area of the
// whole text, asked the way Qt's AT-SPI bridge answers GetRangeExtents (one character at a time,
// united), a single character's area, and the word and sentence at the end of the text.
//
// In-process, on the offscreen platform; the display holds `length` digits with the caret at the
// end, as after a long result or a paste.

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/main_window.h"
#include "engine/number.h"

namespace {

using zerdan::app::TForm1;

zerdan::Number NoFormula(std::string_view) { return 0; }

struct Window {
  std::unique_ptr<TForm1> form;
  QLineEdit* display = nullptr;
  QAccessibleTextInterface* text = nullptr;
};

Window& TheWindow() {
  static Window window = [] {
    Window w;
    w.form = std::make_unique<TForm1>(NoFormula, nullptr);
    w.form->show();
    w.display = w.form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    w.text = QAccessible::queryAccessibleInterface(w.display)->textInterface();
    return w;
  }();
  return window;
}

QString Digits(int length) {
  QString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i) text += QChar(u'0' + (i * 7) % 10);
  return text;
}

void SetDisplay(int length) {
  Window& w = TheWindow();
  if (w.display->text().size() != length) w.display->setText(Digits(length));
}

// GetRangeExtents over the whole text, as the bridge computes it.
void BM_RangeExtents(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  SetDisplay(length);
  QAccessibleTextInterface* text = TheWindow().text;
  for (auto _ : state) {
    QRect area = text->characterRect(0);
    for (int i = 1; i < length; ++i) area |= text->characterRect(i);
    benchmark::DoNotOptimize(area);
  }
}

// The same, right after the text changed and with the event loop run in between, as when a
// reader asks about a new result: everything the answer needs is measured afresh.
void BM_RangeExtentsOfANewText(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  Window& w = TheWindow();
  const QString texts[] = {Digits(length), Digits(length - 1) + QStringLiteral("9")};
  int which = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.display->setText(texts[which]);
    which = 1 - which;
    QCoreApplication::processEvents();
    state.ResumeTiming();
    QRect area = w.text->characterRect(0);
    for (int i = 1; i < length; ++i) area |= w.text->characterRect(i);
    benchmark::DoNotOptimize(area);
  }
}

// GetCharacterExtents in the middle of the text.
void BM_CharacterExtents(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  SetDisplay(length);
  QAccessibleTextInterface* text = TheWindow().text;
  for (auto _ : state) benchmark::DoNotOptimize(text->characterRect(length / 2));
}

// The word and the sentence at the end of the text, as a reader asks after a result.
void BM_WordAndSentenceAtEnd(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  SetDisplay(length);
  QAccessibleTextInterface* text = TheWindow().text;
  int start = 0, end = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text->textAtOffset(length, QAccessible::WordBoundary, &start, &end));
    benchmark::DoNotOptimize(
        text->textAtOffset(length, QAccessible::SentenceBoundary, &start, &end));
  }
}

BENCHMARK(BM_RangeExtents)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeExtentsOfANewText)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharacterExtents)->Arg(8000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordAndSentenceAtEnd)->Arg(8000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
