#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "app/accessibility.h"
#include "app/announcements.h"
#include "app/app_icon.h"
#include "app/keyboard.h"
#include "app/locale_separator.h"
#include "engine/errors.h"
#include "widgets/contrast.h"
#include "widgets/dovel_grad_panel.h"
#include "widgets/gradient_caption.h"
#include "widgets/modal_box.h"
#include "widgets/speed_button.h"
#include "widgets/tcolor.h"

namespace zerdan::app {

namespace {

using widgets::TDovelGradPanel;
using widgets::TSpeedButton;

// The system's sans-serif face at a height in pixels.
QFont SansSerif(int pixel_size, bool bold = false) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// Message texts keep their LF-then-CR line breaks; a label wants plain line feeds.
QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

constexpr int kResizeMargin = 4;

}  // namespace

TForm1::TForm1(Calculator::FormulaEvaluator formula,
               std::unique_ptr<bridge::SpreadsheetKey> spreadsheet, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      calculator_(std::move(formula)),
      spreadsheet_(std::move(spreadsheet)),
      title_bar_(new widgets::TGradientCaption(this)),
      client_area_(new QWidget(this)),
      display_panel_(new TDovelGradPanel(client_area_)),
      keypad_panel_(new TDovelGradPanel(client_area_)),
      display_(new QLineEdit(display_panel_)) {
  // Before anything here makes a screen reader ask about the window or the display.
  InstallAccessibility();
  setObjectName(QLatin1String(widget_names::kWindow));
  setWindowTitle(QString::fromUtf8(kApplicationTitle.data(),
                                   static_cast<qsizetype>(kApplicationTitle.size())));
  setFont(SansSerif(11));
  setBackgroundRole(QPalette::Button);
  setAccessibleName(windowTitle());

  const QIcon icon = ApplicationIcon();
  setWindowIcon(icon);
  title_bar_->SetIcon(icon);
  title_bar_->SetTitle(windowTitle());
  connect(title_bar_, &widgets::TGradientCaption::MinimiseRequested, this, &QWidget::showMinimized);
  connect(title_bar_, &widgets::TGradientCaption::MaximiseRestoreRequested, this,
          [this] { isMaximized() ? showNormal() : showMaximized(); });
  connect(title_bar_, &widgets::TGradientCaption::CloseRequested, this, &QWidget::close);
  AnnounceWindowMenuAndMoves(title_bar_);

  client_area_->setObjectName(QLatin1String(widget_names::kClientArea));

  display_panel_->setObjectName(QLatin1String(widget_names::kDisplayPanel));
  display_panel_->SetColorBegin(widgets::clBlack);
  display_panel_->SetColorEnd(widgets::clWhite);
  display_panel_->SetGradDirect(TDovelGradPanel::gdVert);
  display_panel_->SetUseGradient(true);

  keypad_panel_->setObjectName(QLatin1String(widget_names::kKeypadPanel));
  keypad_panel_->SetColorBegin(widgets::clBlue);
  keypad_panel_->SetColorEnd(widgets::clDefault);
  keypad_panel_->SetGradDirect(TDovelGradPanel::gdVert);
  keypad_panel_->SetUseGradient(true);

  display_->setObjectName(QLatin1String(widget_names::kDisplay));
  display_->setGeometry(8, 8, 361, 28);
  display_->setFont(SansSerif(16));
  display_->setMaxLength(INT_MAX);
  display_->setAccessibleName(DisplaySpokenName());
  display_->setAccessibleDescription(DisplayDescription());

  BuildKeys();
  new KeyboardControl(display_, keys_, this);
  // Small enough for any screen, large enough that the caption buttons keep their places.
  setMinimumSize(160, widgets::TGradientCaption::BarHeight() + 41 + 2 * kEdge);
  resize(kClientWidth + 2 * kEdge,
         kClientHeight + widgets::TGradientCaption::BarHeight() + 2 * kEdge);
  LayOut();
  display_->setFocus();
}

TForm1::~TForm1() {
  if (cursor_edges_) QGuiApplication::restoreOverrideCursor();
}

void TForm1::BuildKeys() {
  const std::span<const KeyRow> keypad = Keypad();
  keys_.reserve(keypad.size());
  const QColor digit_color = widgets::QColorOfTColor(widgets::clRed);
  const QFont digit_font = SansSerif(11);
  const QFont equals_font = SansSerif(32, true);
  for (const KeyRow& row : keypad) {
    auto* key = new TSpeedButton(keypad_panel_);
    key->setObjectName(QLatin1String(row.name));
    key->setGeometry(row.left, row.top, row.width, row.height);
    key->setText(QLatin1String(row.caption));
    key->SetTag(row.tag);
    key->setAccessibleName(QString::fromUtf8(row.spoken));
    key->setAccessibleDescription(SpokenDescription(row));
    key->setToolTip(QString::fromUtf8(row.description) + QStringLiteral(".\n") +
                    KeyboardControl::KeyboardHint(row.name));
    if (row.font == KeyFont::Digit) {
      key->setFont(digit_font);
      key->SetCaptionColor(digit_color);
    } else if (row.font == KeyFont::Equals) {
      key->setFont(equals_font);
    }
    connect(key, &QAbstractButton::clicked, this, [this, &row, key] { OnKey(row, key); });
    keys_.push_back(key);
  }
}

void TForm1::LayOut() {
  const int bar = widgets::TGradientCaption::BarHeight();
  const int inner_width = std::max(0, width() - 2 * kEdge);
  title_bar_->setGeometry(kEdge, kEdge, inner_width, bar);
  client_area_->setGeometry(kEdge, kEdge + bar, inner_width,
                            std::max(0, height() - bar - 2 * kEdge));
  // The top panel stretches across; the keypad panel takes the rest. Keys stay where they are.
  display_panel_->setGeometry(0, 0, client_area_->width(), 41);
  keypad_panel_->setGeometry(0, 41, client_area_->width(),
                             std::max(0, client_area_->height() - 41));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  LayOut();
  QWidget::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ActivationChange:
      title_bar_->SetActive(isActiveWindow());
      break;
    case QEvent::WindowStateChange:
      title_bar_->SetMaximised(isMaximized());
      if (isMaximized() && cursor_edges_) SetEdgeCursor({});
      break;
    case QEvent::LocaleChange:
      ApplySystemDecimalSeparator();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing the window ends the program just as "Exit" does.
  event->accept();
  EndInOrder();
}

void TForm1::EndInOrder() {
  // The spreadsheet key's office and its files go now, a press under way with them; then every
  // event loop ends, an input box's too.
  ending_ = true;
  if (spreadsheet_) spreadsheet_->EndNow();
  QCoreApplication::exit(0);
}

void TForm1::showEvent(QShowEvent* event) {
  if (!window_filter_installed_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    window_filter_installed_ = true;
  }
  title_bar_->SetActive(isActiveWindow());
  QWidget::showEvent(event);
}

QColor TForm1::EdgeColor() const { return widgets::EdgeColour(palette()); }

void TForm1::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(EdgeColor(), 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Qt::Edges TForm1::ResizeEdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  if (isMaximized() || isFullScreen()) return edges;
  if (pos.x() < kResizeMargin) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
  if (pos.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

void TForm1::SetEdgeCursor(Qt::Edges edges) {
  if (edges == cursor_edges_) return;
  if (cursor_edges_) QGuiApplication::restoreOverrideCursor();
  cursor_edges_ = edges;
  if (!edges) return;
  Qt::CursorShape shape = Qt::SizeAllCursor;
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool main_diagonal =
        edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    shape = main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  } else {
    shape = horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  }
  QGuiApplication::setOverrideCursor(QCursor(shape));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The window has no frame of its own, so its outer few pixels resize it.
  if (watched == windowHandle()) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (manual_resize_edges_ && (mouse->buttons() & Qt::LeftButton)) {
          ResizeByHand(mouse->globalPosition().toPoint());
          return true;
        }
        if (mouse->buttons() == Qt::NoButton)
          SetEdgeCursor(ResizeEdgesAt(mouse->position().toPoint()));
        break;
      }
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = ResizeEdgesAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !edges) break;
        if (windowHandle()->startSystemResize(edges)) {
          title_bar_->SystemMoveResizeStarted();
        } else {
          // No window manager took the drag (none at all, or a compositor without a pointer
          // seat): the window follows the mouse itself.
          manual_resize_edges_ = edges;
          manual_resize_origin_ = mouse->globalPosition().toPoint();
          manual_resize_start_ = geometry();
        }
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (manual_resize_edges_) {
          manual_resize_edges_ = {};
          return true;
        }
        break;
      case QEvent::Leave:
        SetEdgeCursor({});
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ResizeByHand(const QPoint& global) {
  const QPoint d = global - manual_resize_origin_;
  QRect g = manual_resize_start_;
  const QSize least = minimumSize();
  if (manual_resize_edges_ & Qt::LeftEdge)
    g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - least.width()));
  if (manual_resize_edges_ & Qt::RightEdge)
    g.setRight(std::max(g.right() + d.x(), g.left() + least.width() - 1));
  if (manual_resize_edges_ & Qt::TopEdge)
    g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - least.height()));
  if (manual_resize_edges_ & Qt::BottomEdge)
    g.setBottom(std::max(g.bottom() + d.y(), g.top() + least.height() - 1));
  setGeometry(g);
}

std::string TForm1::DisplayText() const { return display_->text().toStdString(); }

QString ShortenLongLines(const QString& text, int limit) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.size() <= limit) continue;
    qsizetype head = limit / 2, tail = line.size() - (limit - head - 1);
    // Never split a character that takes two UTF-16 units.
    if (head > 0 && line.at(head - 1).isHighSurrogate()) --head;
    if (tail < line.size() && line.at(tail).isLowSurrogate()) ++tail;
    line = line.left(head) + QChar(0x2026) + line.mid(tail);
  }
  return lines.join(QLatin1Char('\n'));
}

void TForm1::ShowMessage(const Message& message) {
  const QMessageBox::Icon icon =
      message.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
  const QString full = ShownText(message.text);
  QMessageBox box(icon, QString::fromStdString(message.caption),
                  ShortenLongLines(full, kMessageLineLimit), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  // Should the box still not fit on a small screen, its lines shrink further until it does; it
  // then stays inside the screen's free area.
  QTimer::singleShot(0, &box, [&box, &full] {
    const QScreen* screen =
        box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    for (int limit = kMessageLineLimit / 2; limit >= 20; limit /= 2) {
      if (box.frameGeometry().width() <= area.width() &&
          box.frameGeometry().height() <= area.height())
        break;
      box.setText(ShortenLongLines(full, limit));
      box.adjustSize();
    }
    // A text of very many lines is cut off rather than pushing the button off the screen.
    const QSize frame = box.frameGeometry().size() - box.size();
    if (box.frameGeometry().width() > area.width() ||
        box.frameGeometry().height() > area.height()) {
      box.setFixedSize(box.size().boundedTo(area.size() - frame));
    }
    QRect place = box.frameGeometry();
    place.moveLeft(std::clamp(place.left(), area.left(),
                              std::max(area.left(), area.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), area.top(),
                             std::max(area.top(), area.bottom() + 1 - place.height())));
    if (place.topLeft() != box.frameGeometry().topLeft()) box.move(place.topLeft());
  });
  box.setObjectName(message.standard_error_box ? QStringLiteral("StandardErrorBox")
                                               : QStringLiteral("MessageBox"));
  box.setWindowModality(Qt::ApplicationModal);
  widgets::PrepareModalBox(box);
  box.exec();
}

void TForm1::Apply(const Reaction& reaction, const QString& report) {
  if (reaction.message) ShowMessage(*reaction.message);
  // A box that was the whole outcome has spoken for itself; a key that changed nothing says what
  // the display holds, so that no key goes unanswered.
  if (!reaction.display && reaction.message) return;
  const QString before = display_->text();
  const int caret_before = display_->cursorPosition();
  if (reaction.display) display_->setText(QString::fromStdString(*reaction.display));
  AnnounceDisplay(display_, before, caret_before, report);
}

void TForm1::ShowStandardErrorBox(const std::string& failure_message) noexcept {
  try {
    ShowMessage(StandardErrorBox(failure_message));
  } catch (...) {
    // Nothing is left to show it with; say it where a developer will see it.
    std::fprintf(stderr, "zerdan: %s\n", failure_message.c_str());
  }
}

// Every handler runs its work through here, so no failure leaves it for Qt's event loop.
template <typename Work>
void TForm1::Guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (const Exception& e) {
    ShowStandardErrorBox(e.Message());
  } catch (const std::exception& e) {
    ShowStandardErrorBox(e.what());
  } catch (...) {
    ShowStandardErrorBox("Unknown failure");
  }
}

void TForm1::OnKey(const KeyRow& row, TSpeedButton* key) {
  switch (row.role) {
    case KeyRole::Digit:
      return OnDigitKey(key);
    case KeyRole::Comma:
      return OnCommaKey();
    case KeyRole::Sign:
      return OnSignKey();
    case KeyRole::Operation:
      return OnOperationKey(key);
    case KeyRole::Clear:
      return OnClearKey();
    case KeyRole::MemoryStore:
      return OnMemoryStoreKey();
    case KeyRole::MemoryRecall:
      return OnMemoryRecallKey();
    case KeyRole::Spreadsheet:
      return OnSpreadsheetKey();
    case KeyRole::Equals:
      return OnEqualsKey();
    case KeyRole::Exit:
      return OnExitKey();
    case KeyRole::About:
      return OnAboutKey();
    case KeyRole::Formula:
      return OnFormulaKey();
  }
}

void TForm1::OnDigitKey(const TSpeedButton* key) {
  Guarded([&] {
    // The digit is the key's caption, as a digit key has no other record of it.
    const QString caption = key->text();
    const char digit = caption.size() == 1 ? caption.at(0).toLatin1() : '\0';
    Apply(calculator_.Digit(DisplayText(), digit));
  });
}

void TForm1::OnCommaKey() {
  Guarded([&] { Apply(calculator_.Comma(DisplayText())); });
}

void TForm1::OnSignKey() {
  Guarded([&] { Apply(calculator_.Negate(DisplayText())); });
}

void TForm1::OnOperationKey(const TSpeedButton* key) {
  Guarded([&] {
    // An emptied display says nothing by itself; name the operation that waits for its number.
    Apply(calculator_.Operation(DisplayText(), key->Tag()),
          QStringLiteral("Выбрана операция: %1").arg(key->accessibleName()));
  });
}

void TForm1::OnClearKey() {
  Guarded([&] { Apply(calculator_.Clear(DisplayText())); });
}

void TForm1::OnMemoryStoreKey() {
  Guarded([&] {
    const QString stored = display_->text();
    Apply(calculator_.Memory(DisplayText()),
          QStringLiteral("Запомнено: %1")
              .arg(stored.isEmpty() ? QStringLiteral("пустой экран") : stored));
  });
}

void TForm1::OnMemoryRecallKey() {
  Guarded([&] { Apply(calculator_.MemoryRecall(DisplayText())); });
}

void TForm1::OnSpreadsheetKey() {
  Guarded([&] {
    try {
      // Without a spreadsheet link every press fails the way it does where no office is installed.
      std::optional<Number> answer = spreadsheet_ ? spreadsheet_->Press(this) : std::nullopt;
      // The program ended during the press: no box may hold its end up.
      if (ending_) return;
      Apply(calculator_.Spreadsheet(answer));
    } catch (const bridge::ESpreadsheetEndFailure& failure) {
      if (ending_) return;
      // The press's own outcome first; the office that could not be ended follows in the
      // standard error box.
      Apply(calculator_.Spreadsheet(failure.Answer()));
      throw;
    }
  });
}

void TForm1::OnEqualsKey() {
  Guarded([&] { Apply(calculator_.Equals(DisplayText())); });
}

void TForm1::OnExitKey() {
  // Ends the event loop at once: no question, no close event first.
  EndInOrder();
}

void TForm1::OnAboutKey() {
  Guarded([&] { Apply(calculator_.About()); });
}

void TForm1::OnFormulaKey() {
  Guarded([&] { Apply(calculator_.Formula(DisplayText())); });
}

void CentreOnScreen(QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize size = window.frameGeometry().size();
  window.move(area.left() + (area.width() - size.width()) / 2,
              area.top() + (area.height() - size.height()) / 2);
}

}  // namespace zerdan::app
