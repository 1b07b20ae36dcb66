#pragma once

// The calculator's one window: the display over the keypad, under its own gradient title bar.
// Each key hands the display text to the key logic and applies what comes back; no arithmetic or
// parsing happens here.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "bridge/spreadsheet_key.h"
#include "engine/calculator.h"

class QLineEdit;

namespace zerdan::widgets {
class TDovelGradPanel;
class TGradientCaption;
class TSpeedButton;
}  // namespace zerdan::widgets

namespace zerdan::app {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1(Calculator::FormulaEvaluator formula, std::unique_ptr<bridge::SpreadsheetKey> spreadsheet,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The key logic's state, for those who look at it (tests, mostly).
  const Calculator& calculator() const { return calculator_; }

  // The key handlers, each given the key that was clicked.
  void dButtonClick(QObject* Sender);
  void periodClick(QObject* Sender);
  void negateClick(QObject* Sender);
  void rClick(QObject* Sender);
  void SpeedButton19Click(QObject* Sender);  // "C"
  void SpeedButton20Click(QObject* Sender);  // "M"
  void SpeedButton21Click(QObject* Sender);  // "M+"
  void SpeedButton22Click(QObject* Sender);  // "Excel"
  void SpeedButton23Click(QObject* Sender);  // "="
  void SpeedButton24Click(QObject* Sender);  // "Exit"
  void SpeedButton25Click(QObject* Sender);  // "About"
  void SpeedButton81Click(QObject* Sender);  // "pars"

  // The application's standard error box for a failure no handler guarded.
  void ShowStandardErrorBox(const std::string& failure_message) noexcept;

  // Size of the area below the title bar when the window opens.
  static constexpr int kClientWidth = 376;
  static constexpr int kClientHeight = 331;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string Display() const;
  void Apply(const Reaction& reaction);
  void ShowMessage(const Message& message);
  template <typename Work>
  void Guarded(Work&& work) noexcept;
  void BuildKeys();
  void LayOut();
  Qt::Edges ResizeEdgesAt(const QPoint& window_pos) const;
  void SetEdgeCursor(Qt::Edges edges);

  Calculator calculator_;
  std::unique_ptr<bridge::SpreadsheetKey> spreadsheet_;
  widgets::TGradientCaption* caption_;
  QWidget* client_;
  widgets::TDovelGradPanel* DovelGradPanel1;
  widgets::TDovelGradPanel* DovelGradPanel2;
  QLineEdit* Edit1;
  std::vector<widgets::TSpeedButton*> keys_;
  bool window_filter_installed_ = false;
  Qt::Edges cursor_edges_;
};

// Places a window in the middle of the available area of its screen.
void CentreOnScreen(QWidget& window);

}  // namespace zerdan::app
