/*
 * Builds the frameless calculator window and routes its keys. Each row of kKeys becomes a button
 * whose click calls a TForm1 handler. The handler reads the display text, passes it to
 * calculator_, and applies the returned Reaction: first any message, then any new display text.
 * Every handler but Exit runs inside Guarded, so a failure becomes the standard error box. The
 * window draws its own title bar, re-lays its two panels on each resize, and watches its native
 * window's mouse events to resize from its outer pixels. Closing it ends the event loop.
 */
#include "app/unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/app_icon.h"
#include "app/locale_separator.h"
#include "engine/errors.h"
#include "widgets/dovel_grad_panel.h"
#include "widgets/gradient_caption.h"
#include "widgets/speed_button.h"
#include "widgets/tcolor.h"

namespace zerdan::app {

namespace {

using widgets::TDovelGradPanel;
using widgets::TSpeedButton;

// How BuildKeys dresses a key: Window keeps the font inherited from the window, Digit gets an
// 11-pixel face and red text, and Equals gets a 32-pixel bold face.
enum class KeyFont { Window, Digit, Equals };

// One keypad key. The geometry is in pixels, relative to the keypad panel, which starts 41 pixels
// below the title bar. Tag is 0 for keys whose handler ignores it; for rClick keys it is the
// operation number handed to Calculator::Operation. The rows run in creation order, which is also
// Qt's default tab order among the sibling keys; that is why tgh (tag 35) comes before sinh (tag
// 33).
struct KeyRow {
  const char* name;
  int left, top, width, height;
  const char* caption;
  int tag;
  KeyFont font;
  // Called through the member pointer with the clicked button as its argument; handlers that need
  // the key cast it back.
  void (TForm1::*handler)(QObject*);
  const char* spoken;       // what a screen reader calls the key
  const char* description;  // what it does
};

// The keypad, in creation order.
// clang-format off
const KeyRow kKeys[] = {
    {"one", 8, 8, 33, 33, "1", 0, KeyFont::Digit, &TForm1::dButtonClick, "one", "Appends the digit 1 to the display"},
    {"two", 48, 8, 33, 33, "2", 0, KeyFont::Digit, &TForm1::dButtonClick, "two", "Appends the digit 2 to the display"},
    {"three", 88, 8, 33, 33, "3", 0, KeyFont::Digit, &TForm1::dButtonClick, "three", "Appends the digit 3 to the display"},
    {"four", 8, 48, 33, 33, "4", 0, KeyFont::Digit, &TForm1::dButtonClick, "four", "Appends the digit 4 to the display"},
    {"five", 48, 48, 33, 33, "5", 0, KeyFont::Digit, &TForm1::dButtonClick, "five", "Appends the digit 5 to the display"},
    {"six", 88, 48, 33, 33, "6", 0, KeyFont::Digit, &TForm1::dButtonClick, "six", "Appends the digit 6 to the display"},
    {"seven", 8, 88, 33, 33, "7", 0, KeyFont::Digit, &TForm1::dButtonClick, "seven", "Appends the digit 7 to the display"},
    {"eight", 48, 88, 33, 33, "8", 0, KeyFont::Digit, &TForm1::dButtonClick, "eight", "Appends the digit 8 to the display"},
    {"nine", 88, 88, 33, 33, "9", 0, KeyFont::Digit, &TForm1::dButtonClick, "nine", "Appends the digit 9 to the display"},
    {"ten", 8, 128, 33, 33, "0", 0, KeyFont::Digit, &TForm1::dButtonClick, "zero", "Appends the digit 0 to the display"},
    {"negate", 48, 128, 33, 33, "+/-", 0, KeyFont::Window, &TForm1::negateClick, "change sign", "Changes the sign of the number in the display"},
    {"period", 88, 128, 33, 33, ",", 0, KeyFont::Window, &TForm1::periodClick, "comma", "Appends a decimal comma to the display"},
    {"SpeedButton13", 136, 8, 33, 33, "+", 1, KeyFont::Window, &TForm1::rClick, "plus", "Adds the next number to this one"},
    {"SpeedButton14", 176, 8, 33, 33, "-", 2, KeyFont::Window, &TForm1::rClick, "minus", "Subtracts the next number from this one"},
    {"SpeedButton15", 216, 8, 33, 33, "*", 3, KeyFont::Window, &TForm1::rClick, "multiply", "Multiplies this number by the next one"},
    {"SpeedButton16", 256, 8, 33, 33, "/", 4, KeyFont::Window, &TForm1::rClick, "divide", "Divides this number by the next one"},
    {"SpeedButton17", 296, 8, 33, 33, "sqr", 5, KeyFont::Window, &TForm1::rClick, "square", "Square of the number"},
    {"SpeedButton18", 336, 8, 33, 33, "sqrt", 6, KeyFont::Window, &TForm1::rClick, "square root", "Square root of the number"},
    {"SpeedButton19", 8, 168, 33, 33, "C", 0, KeyFont::Window, &TForm1::SpeedButton19Click, "clear", "Empties the display"},
    {"SpeedButton20", 48, 168, 33, 33, "M", 0, KeyFont::Window, &TForm1::SpeedButton20Click, "memory store", "Stores the display's text in memory"},
    {"SpeedButton21", 88, 168, 33, 33, "M+", 0, KeyFont::Window, &TForm1::SpeedButton21Click, "memory recall", "Puts the stored text back into the display"},
    {"SpeedButton22", 48, 208, 73, 33, "Excel", 0, KeyFont::Window, &TForm1::SpeedButton22Click, "spreadsheet", "Asks for an expression and has the spreadsheet evaluate it"},
    {"SpeedButton23", 88, 248, 241, 33, "=", 0, KeyFont::Equals, &TForm1::SpeedButton23Click, "equals", "Applies the chosen operation to both numbers"},
    {"SpeedButton24", 336, 248, 33, 33, "Exit", 0, KeyFont::Window, &TForm1::SpeedButton24Click, "exit", "Closes the calculator"},
    {"SpeedButton25", 8, 248, 73, 33, "About", 0, KeyFont::Window, &TForm1::SpeedButton25Click, "about", "Shows who made the calculator"},
    {"SpeedButton26", 136, 48, 33, 33, "fact", 7, KeyFont::Window, &TForm1::rClick, "factorial", "Factorial of the number"},
    {"SpeedButton27", 176, 48, 33, 33, "X3", 8, KeyFont::Window, &TForm1::rClick, "cube", "Cube of the number"},
    {"SpeedButton28", 216, 48, 33, 33, "Xn", 9, KeyFont::Window, &TForm1::rClick, "power", "Raises this number to the power of the next one"},
    {"SpeedButton29", 256, 48, 33, 33, "lg2", 10, KeyFont::Window, &TForm1::rClick, "binary logarithm", "Logarithm to base 2 of the number"},
    {"SpeedButton30", 296, 48, 33, 33, "ln", 11, KeyFont::Window, &TForm1::rClick, "natural logarithm", "Natural logarithm of the number"},
    {"SpeedButton31", 336, 48, 33, 33, "lg10", 12, KeyFont::Window, &TForm1::rClick, "common logarithm", "Logarithm to base 10 of the number"},
    {"SpeedButton32", 136, 88, 33, 33, "exp", 13, KeyFont::Window, &TForm1::rClick, "exponential", "e to the power of the number"},
    {"SpeedButton33", 176, 88, 33, 33, "%", 14, KeyFont::Window, &TForm1::rClick, "percent", "This percentage of the next number"},
    {"SpeedButton34", 216, 88, 33, 33, "div", 15, KeyFont::Window, &TForm1::rClick, "integer division", "Whole-number quotient of this number by the next one"},
    {"SpeedButton35", 256, 88, 33, 33, "mod", 16, KeyFont::Window, &TForm1::rClick, "remainder", "Remainder of this number divided by the next one"},
    {"SpeedButton36", 296, 88, 33, 33, "Pi", 17, KeyFont::Window, &TForm1::rClick, "pi", "The number pi"},
    {"SpeedButton37", 336, 88, 33, 33, "R", 18, KeyFont::Window, &TForm1::rClick, "round", "Rounds the number to the nearest whole number"},
    {"SpeedButton38", 136, 128, 33, 33, "sum", 19, KeyFont::Window, &TForm1::rClick, "range sum", "Sum of the whole numbers from this one to the next one"},
    {"SpeedButton39", 176, 128, 33, 33, "1/x", 20, KeyFont::Window, &TForm1::rClick, "reciprocal", "One divided by the number"},
    {"SpeedButton40", 216, 128, 33, 33, "hyp", 21, KeyFont::Window, &TForm1::rClick, "hypotenuse", "Hypotenuse of a right triangle with these two legs"},
    {"SpeedButton41", 256, 128, 33, 33, "cv", 22, KeyFont::Window, &TForm1::rClick, "cylinder volume", "Volume of a cylinder of this radius and the next height"},
    {"SpeedButton42", 296, 128, 33, 33, "sec", 23, KeyFont::Window, &TForm1::rClick, "secant", "Secant of the angle in radians"},
    {"SpeedButton43", 336, 128, 33, 33, "csc", 24, KeyFont::Window, &TForm1::rClick, "cosecant", "Cosecant of the angle in radians"},
    {"SpeedButton44", 136, 168, 33, 33, "sin", 25, KeyFont::Window, &TForm1::rClick, "sine", "Sine of the angle in radians"},
    {"SpeedButton45", 176, 168, 33, 33, "cos", 26, KeyFont::Window, &TForm1::rClick, "cosine", "Cosine of the angle in radians"},
    {"SpeedButton46", 216, 168, 33, 33, "tg", 27, KeyFont::Window, &TForm1::rClick, "tangent", "Tangent of the angle in radians"},
    {"SpeedButton47", 256, 168, 33, 33, "ctg", 28, KeyFont::Window, &TForm1::rClick, "cotangent", "Cotangent of the angle in radians"},
    {"SpeedButton48", 296, 168, 33, 33, "asin", 29, KeyFont::Window, &TForm1::rClick, "arcsine", "Angle in radians whose sine is the number"},
    {"SpeedButton49", 336, 168, 33, 33, "acos", 30, KeyFont::Window, &TForm1::rClick, "arccosine", "Angle in radians whose cosine is the number"},
    {"SpeedButton50", 136, 208, 33, 33, "atg", 31, KeyFont::Window, &TForm1::rClick, "arctangent", "Angle in radians whose tangent is the number"},
    {"SpeedButton51", 176, 208, 33, 33, "actg", 32, KeyFont::Window, &TForm1::rClick, "arccotangent", "Angle in radians whose cotangent is the number"},
    {"SpeedButton77", 296, 208, 33, 33, "tgh", 35, KeyFont::Window, &TForm1::rClick, "hyperbolic tangent", "Hyperbolic tangent of the number"},
    {"SpeedButton78", 216, 208, 33, 33, "sinh", 33, KeyFont::Window, &TForm1::rClick, "hyperbolic sine", "Hyperbolic sine of the number"},
    {"SpeedButton79", 256, 208, 33, 33, "cosh", 34, KeyFont::Window, &TForm1::rClick, "hyperbolic cosine", "Hyperbolic cosine of the number"},
    {"SpeedButton80", 336, 208, 33, 33, "ctgh", 36, KeyFont::Window, &TForm1::rClick, "hyperbolic cotangent", "Hyperbolic cotangent of the number"},
    {"SpeedButton81", 8, 208, 33, 33, "pars", 0, KeyFont::Window, &TForm1::SpeedButton81Click, "evaluate formula", "Evaluates the whole expression typed in the display"},
};
// clang-format on

// The system's sans-serif face at a height in pixels.
QFont SansSerif(int pixel_size, bool bold = false) {
  // The style hint lets the font system substitute its default sans-serif face when no family has
  // this exact name. The pixel size keeps key captions the same size whatever the screen's DPI.
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// Message texts keep their LF-then-CR line breaks; a label wants plain line feeds.
QString ShownText(const std::string& text) {
  // The order of replacements matters. Take "a\n\rb": the first replacement gives "a\nb". If lone
  // '\r' were replaced first, the same text would become "a\n\nb", with a spurious blank line.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

// Width in pixels of the band along each window edge where the pointer resizes the window rather
// than reaching the widget beneath.
constexpr int kResizeMargin = 4;

}  // namespace

// Creates the child widgets in the initialiser list, then styles them, builds the keys, and sizes
// the window. FramelessWindowHint removes the system frame, so the caption widget supplies the
// title bar and eventFilter supplies edge resizing.
TForm1::TForm1(Calculator::FormulaEvaluator formula,
               std::unique_ptr<bridge::SpreadsheetKey> spreadsheet, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      calculator_(std::move(formula)),
      spreadsheet_(std::move(spreadsheet)),
      caption_(new widgets::TGradientCaption(this)),
      client_(new QWidget(this)),
      DovelGradPanel1(new TDovelGradPanel(client_)),
      DovelGradPanel2(new TDovelGradPanel(client_)),
      Edit1(new QLineEdit(DovelGradPanel1)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kApplicationTitle.data(),
                                   static_cast<qsizetype>(kApplicationTitle.size())));
  // Children that set no font of their own inherit this one, including every Window-font key.
  setFont(SansSerif(11));
  setBackgroundRole(QPalette::Button);
  setAccessibleName(windowTitle());

  const QIcon icon = ApplicationIcon();
  setWindowIcon(icon);
  caption_->SetIcon(icon);
  caption_->SetTitle(windowTitle());
  // The caption only emits requests; the window carries them out with its own show and close
  // calls, so the close button goes through closeEvent.
  connect(caption_, &widgets::TGradientCaption::MinimiseRequested, this, &QWidget::showMinimized);
  connect(caption_, &widgets::TGradientCaption::MaximiseRestoreRequested, this,
          [this] { isMaximized() ? showNormal() : showMaximized(); });
  connect(caption_, &widgets::TGradientCaption::CloseRequested, this, &QWidget::close);

  client_->setObjectName(QStringLiteral("ClientArea"));

  // The display strip: a vertical gradient behind the line edit, given a fixed 41-pixel height by
  // LayOut.
  DovelGradPanel1->setObjectName(QStringLiteral("DovelGradPanel1"));
  DovelGradPanel1->SetColorBegin(widgets::clBlack);
  DovelGradPanel1->SetColorEnd(widgets::clWhite);
  DovelGradPanel1->SetGradDirect(TDovelGradPanel::gdVert);
  DovelGradPanel1->SetUseGradient(true);

  DovelGradPanel2->setObjectName(QStringLiteral("DovelGradPanel2"));
  DovelGradPanel2->SetColorBegin(widgets::clBlue);
  DovelGradPanel2->SetColorEnd(widgets::clDefault);
  DovelGradPanel2->SetGradDirect(TDovelGradPanel::gdVert);
  DovelGradPanel2->SetUseGradient(true);

  Edit1->setObjectName(QStringLiteral("Edit1"));
  // Panel coordinates. Its bottom at 8 + 28 = 36 stays inside the 41-pixel strip, and its right
  // edge at 8 + 361 = 369 lines up with the rightmost keys, which end at 336 + 33.
  Edit1->setGeometry(8, 8, 361, 28);
  Edit1->setFont(SansSerif(16));
  // QLineEdit's default limit of 32767 characters would silently cut long results or pasted
  // expressions.
  Edit1->setMaxLength(INT_MAX);
  Edit1->setAccessibleName(tr("Display"));
  Edit1->setAccessibleDescription(tr("The number being entered, or the last result"));

  // The minimum keeps the title bar plus the full 41-pixel display strip, so a shrunk window
  // always shows the display.
  BuildKeys();
  // Small enough for any screen, large enough that the caption buttons keep their places.
  setMinimumSize(160, widgets::TGradientCaption::BarHeight() + 41);
  // The client area opens at 376 × 331, and the title bar's height is added on top of that.
  resize(kClientWidth, kClientHeight + widgets::TGradientCaption::BarHeight());
  // Places the children now, before the window is shown; resizeEvent keeps them placed on later
  // size changes.
  LayOut();
  // Typing goes to the display from the start.
  Edit1->setFocus();
}

TForm1::~TForm1() {
  // An edge cursor still set would otherwise stay pushed on the application's override-cursor
  // stack after the window is gone.
  if (cursor_edges_) QGuiApplication::restoreOverrideCursor();
}

void TForm1::BuildKeys() {
  keys_.reserve(std::size(kKeys));
  QPalette digit_palette = palette();
  // Only the digit keys get this palette; every other key keeps the window palette.
  digit_palette.setColor(QPalette::ButtonText, widgets::QColorOfTColor(widgets::clRed));
  const QFont digit_font = SansSerif(11);
  const QFont equals_font = SansSerif(32, true);
  for (const KeyRow& row : kKeys) {
    // Parented to the keypad panel, so the table's coordinates are relative to it, and the keys
    // are destroyed with it.
    auto* key = new TSpeedButton(DovelGradPanel2);
    key->setObjectName(QLatin1String(row.name));
    key->setGeometry(row.left, row.top, row.width, row.height);
    key->setText(QLatin1String(row.caption));
    key->SetTag(row.tag);
    key->setAccessibleName(QLatin1String(row.spoken));
    key->setAccessibleDescription(QLatin1String(row.description));
    if (row.font == KeyFont::Digit) {
      key->setFont(digit_font);
      key->setPalette(digit_palette);
    } else if (row.font == KeyFont::Equals) {
      key->setFont(equals_font);
    }
    const auto handler = row.handler;
    // The key and the member pointer are captured by value. With this as the connection context,
    // the connection ends if the window goes first.
    connect(key, &QAbstractButton::clicked, this, [this, key, handler] { (this->*handler)(key); });
    keys_.push_back(key);
  }
}

void TForm1::LayOut() {
  const int bar = widgets::TGradientCaption::BarHeight();
  // The caption takes the top strip and the client area the rest. std::max stops a negative height
  // when the window is shorter than the bar.
  caption_->setGeometry(0, 0, width(), bar);
  client_->setGeometry(0, bar, width(), std::max(0, height() - bar));
  // The top panel stretches across; the keypad panel takes the rest. Keys stay where they are.
  DovelGradPanel1->setGeometry(0, 0, client_->width(), 41);
  // Only the panels stretch; the keys keep their table positions, so a larger window shows more
  // gradient around them.
  DovelGradPanel2->setGeometry(0, 41, client_->width(), std::max(0, client_->height() - 41));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  LayOut();
  QWidget::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ActivationChange:
      // The caption draws itself differently when the window is active or inactive.
      caption_->SetActive(isActiveWindow());
      break;
    case QEvent::WindowStateChange:
      caption_->SetMaximised(isMaximized());
      // A maximised window has no resizable edges, so a resize cursor left over from before is
      // dropped here rather than on the next mouse move.
      if (isMaximized() && cursor_edges_) SetEdgeCursor({});
      break;
    case QEvent::LocaleChange:
      // Called on every locale change the window receives.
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
  QCoreApplication::exit(0);
}

void TForm1::showEvent(QShowEvent* event) {
  // The native window exists only once the widget has been created for showing, so the filter is
  // installed on the first show that has one. The flag stops repeat installs on later shows.
  if (!window_filter_installed_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    window_filter_installed_ = true;
  }
  caption_->SetActive(isActiveWindow());
  QWidget::showEvent(event);
}

Qt::Edges TForm1::ResizeEdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  // Returns no edges while maximised or full-screen, so neither a cursor nor a resize starts then.
  if (isMaximized() || isFullScreen()) return edges;
  // With width 376, x below 4 is the left edge and x of 372 or more is the right edge; a corner
  // gives two edges at once.
  if (pos.x() < kResizeMargin) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
  if (pos.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

void TForm1::SetEdgeCursor(Qt::Edges edges) {
  // Invariant: this window has pushed exactly one override cursor while cursor_edges_ is
  // non-empty, and none otherwise. Each change pops the old cursor before pushing the new one.
  if (edges == cursor_edges_) return;
  if (cursor_edges_) QGuiApplication::restoreOverrideCursor();
  cursor_edges_ = edges;
  if (!edges) return;
  Qt::CursorShape shape = Qt::SizeAllCursor;
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  // Top-left and bottom-right corners use the "\" diagonal cursor; the other two corners use "/".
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
    // Events are filtered on the native window, whose positions are window coordinates. Because
    // the window is frameless, those coordinates are the same as the widget's.
    switch (event->type()) {
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a free-moving pointer changes the cursor, so dragging across an edge with a button
        // held leaves it alone.
        if (mouse->buttons() == Qt::NoButton)
          SetEdgeCursor(ResizeEdgesAt(mouse->position().toPoint()));
        break;
      }
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = ResizeEdgesAt(mouse->position().toPoint());
        // A left press on an edge hands the resize to the window system. If the system declines,
        // the press falls through to the widgets as usual.
        if (mouse->button() == Qt::LeftButton && edges &&
            windowHandle()->startSystemResize(edges)) {
          return true;
        }
        break;
      }
      case QEvent::Leave:
        // Once the pointer leaves the window, the pushed cursor is popped so that it does not
        // follow the pointer elsewhere.
        SetEdgeCursor({});
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The display's text as UTF-8, which is the input every Calculator call takes.
std::string TForm1::Display() const { return Edit1->text().toStdString(); }

void TForm1::ShowMessage(const Message& message) {
  const QMessageBox::Icon icon =
      message.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
  QMessageBox box(icon, QString::fromStdString(message.caption), ShownText(message.text),
                  QMessageBox::Ok, this);
  // Plain text, so a quoted display text containing '<' or '&' is never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(message.standard_error_box ? QStringLiteral("StandardErrorBox")
                                               : QStringLiteral("MessageBox"));
  box.setWindowModality(Qt::ApplicationModal);
  // Blocks in a nested event loop until the box is dismissed.
  box.exec();
}

void TForm1::Apply(const Reaction& reaction) {
  // The message comes first, and exec blocks, so any new display text appears only after the box
  // is closed. Either part may be absent.
  if (reaction.message) ShowMessage(*reaction.message);
  if (reaction.display) Edit1->setText(QString::fromStdString(*reaction.display));
}

void TForm1::ShowStandardErrorBox(const std::string& failure_message) noexcept {
  // Building or showing the box can itself fail. This catch keeps the noexcept promise by falling
  // back to standard error.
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
  // The catches run from the engine's own Exception to std::exception to anything else, so each
  // failure reports the most specific message available. Because ShowStandardErrorBox is noexcept,
  // nothing leaves this function.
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

void TForm1::dButtonClick(QObject* Sender) {
  Guarded([&] {
    // The digit comes from the key's caption, not its name: the key named "ten" has the caption
    // "0" and so sends '0'.
    const auto* key = qobject_cast<QAbstractButton*>(Sender);
    if (key == nullptr) throw std::invalid_argument("not a digit key");
    const QString caption = key->text();
    // A caption longer than one character sends '\0', and it is the calculator that decides what
    // that does.
    const char digit = caption.size() == 1 ? caption.at(0).toLatin1() : '\0';
    Apply(calculator_.Digit(Display(), digit));
  });
}

void TForm1::periodClick(QObject*) {
  Guarded([&] { Apply(calculator_.Comma(Display())); });
}

void TForm1::negateClick(QObject*) {
  Guarded([&] { Apply(calculator_.Negate(Display())); });
}

void TForm1::rClick(QObject* Sender) {
  Guarded([&] {
    // A sender that is not a TSpeedButton has no tag, so it is reported through the error box
    // rather than sent as operation 0.
    const auto* key = qobject_cast<TSpeedButton*>(Sender);
    if (key == nullptr) throw std::invalid_argument("not an operation key");
    Apply(calculator_.Operation(Display(), key->Tag()));
  });
}

void TForm1::SpeedButton19Click(QObject*) {
  Guarded([&] { Apply(calculator_.Clear(Display())); });
}

void TForm1::SpeedButton20Click(QObject*) {
  Guarded([&] { Apply(calculator_.Memory(Display())); });
}

void TForm1::SpeedButton21Click(QObject*) {
  Guarded([&] { Apply(calculator_.MemoryRecall(Display())); });
}

void TForm1::SpeedButton22Click(QObject*) {
  Guarded([&] {
    // Without a spreadsheet link every press fails the way it does where no office is installed.
    Apply(calculator_.Spreadsheet(spreadsheet_ ? spreadsheet_->Press(this) : std::nullopt));
  });
}

void TForm1::SpeedButton23Click(QObject*) {
  Guarded([&] { Apply(calculator_.Equals(Display())); });
}

void TForm1::SpeedButton24Click(QObject*) {
  // Ends the event loop at once: no question, no close event first.
  QCoreApplication::exit(0);
}

void TForm1::SpeedButton25Click(QObject*) {
  Guarded([&] { Apply(calculator_.About()); });
}

void TForm1::SpeedButton81Click(QObject*) {
  Guarded([&] { Apply(calculator_.Formula(Display())); });
}

void CentreOnScreen(QWidget& window) {
  // Falls back to the primary screen for a window that has no screen yet. With no screen at all,
  // the window is left where it is.
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame size is used so that any frame is centred too; for this frameless window it equals
  // the widget size.
  const QSize size = window.frameGeometry().size();
  // Integer halves: a 376 × 360 window on a 1920 × 1080 area at the origin lands at (772, 360). A
  // window larger than the area gets a negative offset and overhangs the area on both sides.
  window.move(area.left() + (area.width() - size.width()) / 2,
              area.top() + (area.height() - size.height()) / 2);
}

}  // namespace zerdan::app
