#pragma once

// The calculator's one window: the display over the keypad, under its own gradient title bar.
// Each key hands the display text to the key logic and applies what comes back; no arithmetic or
// parsing happens here.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/keypad.h"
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

  // The application's standard error box for a failure no handler guarded.
  void ShowStandardErrorBox(const std::string& failure_message) noexcept;

  // Size of the area below the title bar when the window opens.
  static constexpr int kClientWidth = 376;
  static constexpr int kClientHeight = 331;
  // The visible edge around the whole window, so it stands out from any desktop.
  static constexpr int kEdge = 1;
  QColor EdgeColor() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One handler per key role; each is given the key that was pressed.
  void OnKey(const KeyRow& row, widgets::TSpeedButton* key);
  void OnDigitKey(const widgets::TSpeedButton* key);
  void OnCommaKey();
  void OnSignKey();
  void OnOperationKey(const widgets::TSpeedButton* key);
  void OnClearKey();
  void OnMemoryStoreKey();
  void OnMemoryRecallKey();
  void OnSpreadsheetKey();
  void OnEqualsKey();
  void OnExitKey();
  void OnAboutKey();
  void OnFormulaKey();
  // Exit and closing the window: the program ends in order.
  void EndInOrder();

  std::string DisplayText() const;
  // `report` is what listeners hear instead of the new display text.
  void Apply(const Reaction& reaction, const QString& report = QString());
  void ShowMessage(const Message& message);
  template <typename Work>
  void Guarded(Work&& work) noexcept;
  void BuildKeys();
  void LayOut();
  Qt::Edges ResizeEdgesAt(const QPoint& window_pos) const;
  void SetEdgeCursor(Qt::Edges edges);
  void ResizeByHand(const QPoint& global);

  Calculator calculator_;
  std::unique_ptr<bridge::SpreadsheetKey> spreadsheet_;
  widgets::TGradientCaption* title_bar_;
  QWidget* client_area_;
  widgets::TDovelGradPanel* display_panel_;
  widgets::TDovelGradPanel* keypad_panel_;
  QLineEdit* display_;
  std::vector<widgets::TSpeedButton*> keys_;
  bool window_filter_installed_ = false;
  bool ending_ = false;
  Qt::Edges cursor_edges_;
  // An edge drag the window manager would not take on: the window resizes itself.
  Qt::Edges manual_resize_edges_;
  QPoint manual_resize_origin_;
  QRect manual_resize_start_;
};

// A message line longer than this many characters (a quoted display text, say) is shown as its
// head and tail around "…"; shorter lines are shown whole.
inline constexpr int kMessageLineLimit = 160;
QString ShortenLongLines(const QString& text, int limit);

// Places a window in the middle of the available area of its screen.
void CentreOnScreen(QWidget& window);

}  // namespace zerdan::app
