#include "widgets/gradient_caption.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "widgets/contrast.h"

namespace zerdan::widgets {

namespace {

constexpr int kBarHeight = 24;
constexpr int kButtonWidth = 30;
constexpr int kIconSize = 16;
constexpr int kIconLeft = 3;
constexpr int kTitleGap = 2;

int Step(int from, int to, int i, int last) { return from + (to - from) * i / last; }

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                mix(from.blue(), to.blue()));
}

// The colours of the bands that overlap [left, right).
std::vector<QColor> ColorsBehind(const std::vector<CaptionBand>& bands, int left, int right) {
  std::vector<QColor> colors;
  for (const CaptionBand& band : bands) {
    if (band.right > left && band.left < right) colors.push_back(band.color);
  }
  return colors;
}

QFont CaptionFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  font.setPixelSize(12);
  return font;
}

}  // namespace

std::vector<CaptionBand> CaptionBands(int width, const QColor& start, const QColor& end,
                                      int steps) {
  std::vector<CaptionBand> bands;
  if (width <= 0) return bands;
  const int origin = -(width / 4);
  const int span = width - origin;
  const int count = std::clamp(steps, 2, std::max(2, span));
  const int band_width = std::max(1, span / count);
  const auto add = [&](int left, int right, const QColor& color) {
    left = std::max(left, 0);
    right = std::min(right, width);
    if (left < right) bands.push_back(CaptionBand{left, right, color});
  };
  for (int i = 0; i < count; ++i) {
    const QColor color(Step(start.red(), end.red(), i, count - 1),
                       Step(start.green(), end.green(), i, count - 1),
                       Step(start.blue(), end.blue(), i, count - 1));
    add(origin + i * band_width, origin + (i + 1) * band_width, color);
  }
  add(origin + count * band_width, width, end);
  return bands;
}

QString ElideTitle(const QString& title, const QFontMetrics& metrics, int available) {
  if (metrics.horizontalAdvance(title) <= available) return title;
  const QString dots = QStringLiteral("...");
  QString cut = title;
  while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > available) cut.chop(1);
  return cut + dots;
}

std::vector<TitleRun> TitleRuns(const std::vector<CaptionBand>& bands,
                                const std::vector<int>& glyph_edges, const QColor& preferred,
                                double minimum) {
  std::vector<TitleRun> runs;
  if (glyph_edges.size() < 2) return runs;
  const auto reads = [&](const QColor& c, int left, int right) {
    const std::vector<QColor> behind = ColorsBehind(bands, left, right);
    return WorstContrast(c, behind) >= minimum;
  };
  const int title_left = glyph_edges.front(), title_right = glyph_edges.back();
  if (reads(preferred, title_left, title_right))
    return {TitleRun{title_left, title_right, preferred}};
  for (std::size_t i = 0; i + 1 < glyph_edges.size(); ++i) {
    const int left = glyph_edges[i], right = glyph_edges[i + 1];
    if (right <= left) continue;
    // A glyph's antialiased edges reach a pixel beyond its advance.
    const std::vector<QColor> behind = ColorsBehind(bands, left - 1, right + 1);
    const QColor color = ReadableColour({preferred}, behind, minimum);
    if (WorstContrast(color, behind) >= minimum) {
      if (!runs.empty() && runs.back().color == color && runs.back().right == left) {
        runs.back().right = right;
      } else {
        runs.push_back(TitleRun{left, right, color});
      }
      continue;
    }
    // No one colour suits the whole glyph: each band under it gets its own.
    for (const CaptionBand& band : bands) {
      const int l = std::max(left, band.left), r = std::min(right, band.right);
      if (l >= r) continue;
      const QColor one[] = {band.color};
      runs.push_back(TitleRun{l, r, ReadableColour({preferred}, one, minimum)});
    }
  }
  return runs;
}

// ---- caption buttons ----

TCaptionButton::TCaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void TCaptionButton::SetKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  update();
}

QSize TCaptionButton::sizeHint() const { return QSize(kButtonWidth, kBarHeight); }

void TCaptionButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TCaptionButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TCaptionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Drawn on the bar itself: the bar's colour shows through until the mouse comes.
  const auto* bar = qobject_cast<const TGradientCaption*>(parentWidget());
  const QColor behind =
      bar != nullptr ? bar->EndColor(bar->IsActive()) : palette().color(QPalette::Window);
  QColor glyph = bar != nullptr ? bar->ButtonGlyphColor() : palette().color(QPalette::WindowText);
  const bool down = isDown(), hot = hovered_ || underMouse();
  if (kind_ == Kind::Close && (down || hot)) {
    // The close button turns red, as on every desktop.
    p.fillRect(rect(), down ? QColor(0xa0, 0x10, 0x10) : QColor(0xe8, 0x11, 0x23));
    glyph = Qt::white;
  } else if (down) {
    p.fillRect(rect(), Mix(behind, glyph, 0.35));
  } else if (hot) {
    p.fillRect(rect(), Mix(behind, glyph, 0.2));
  }
  // Glyphs are drawn as vectors so they stay sharp at any scale.
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(glyph, 1.2);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = QRectF(rect()).center();
  const qreal h = 4.5;  // half the glyph's size
  switch (kind_) {
    case Kind::Minimise:
      p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() + h));
      break;
    case Kind::Maximise:
      p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
      p.drawLine(QPointF(c.x() - h, c.y() - h + 1), QPointF(c.x() + h, c.y() - h + 1));
      break;
    case Kind::Restore: {
      const qreal s = 2 * h - 2.5;
      p.drawRect(QRectF(c.x() - h, c.y() - h + 2.5, s, s));
      QPainterPath back;
      back.moveTo(c.x() - h + 2.5, c.y() - h + 2.5);
      back.lineTo(c.x() - h + 2.5, c.y() - h);
      back.lineTo(c.x() + h, c.y() - h);
      back.lineTo(c.x() + h, c.y() + h - 2.5);
      back.lineTo(c.x() + h - 2.5, c.y() + h - 2.5);
      p.drawPath(back);
      break;
    }
    case Kind::Close:
      p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
      p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
      break;
  }
}

// ---- the bar ----

TGradientCaption::TGradientCaption(QWidget* parent)
    : QWidget(parent),
      minimise_(new TCaptionButton(TCaptionButton::Kind::Minimise, this)),
      maximise_(new TCaptionButton(TCaptionButton::Kind::Maximise, this)),
      close_(new TCaptionButton(TCaptionButton::Kind::Close, this)) {
  setObjectName(QStringLiteral("GradientCaption1"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kBarHeight);
  setFont(CaptionFont(font()));
  minimise_->setObjectName(QStringLiteral("MinimiseButton"));
  maximise_->setObjectName(QStringLiteral("MaximiseButton"));
  close_->setObjectName(QStringLiteral("CloseButton"));
  minimise_->setAccessibleName(QStringLiteral("Свернуть"));
  maximise_->setAccessibleName(QStringLiteral("Развернуть"));
  close_->setAccessibleName(QStringLiteral("Закрыть"));
  connect(minimise_, &QAbstractButton::clicked, this, &TGradientCaption::MinimiseRequested);
  connect(maximise_, &QAbstractButton::clicked, this, &TGradientCaption::MaximiseRestoreRequested);
  connect(close_, &QAbstractButton::clicked, this, &TGradientCaption::CloseRequested);
  PlaceButtons();
  adjuster_ = new TKeyboardWindowAdjuster(this);
  // Alt+Space opens the window menu wherever the focus is in the window.
  auto* menu_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  menu_key->setContext(Qt::WindowShortcut);
  connect(menu_key, &QShortcut::activated, this, qOverload<>(&TGradientCaption::ShowWindowMenu));
}

void TGradientCaption::BuildWindowMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("WindowMenu"));
  const auto add = [this](const char* name, const char* text) {
    QAction* action = menu_->addAction(QString::fromUtf8(text));
    action->setObjectName(QLatin1String(name));
    return action;
  };
  restore_action_ = add("RestoreAction", "&Восстановить");
  move_action_ = add("MoveAction", "&Переместить");
  size_action_ = add("SizeAction", "Раз&мер");
  minimise_action_ = add("MinimiseAction", "С&вернуть");
  maximise_action_ = add("MaximiseAction", "Ра&звернуть");
  menu_->addSeparator();
  close_action_ = add("CloseAction", "&Закрыть");
  // Queued, so the menu has closed and the window has its focus back before anything happens.
  const auto later = [this](QAction* action, auto work) {
    connect(action, &QAction::triggered, this, work, Qt::QueuedConnection);
  };
  later(restore_action_, [this] { window()->showNormal(); });
  later(move_action_, [this] { adjuster_->Start(TKeyboardWindowAdjuster::Mode::Move); });
  later(size_action_, [this] { adjuster_->Start(TKeyboardWindowAdjuster::Mode::Size); });
  later(minimise_action_, [this] { emit MinimiseRequested(); });
  later(maximise_action_, [this] { window()->showMaximized(); });
  later(close_action_, [this] { emit CloseRequested(); });
}

void TGradientCaption::UpdateWindowMenu() {
  const QWidget* w = window();
  const bool maximised = w->isMaximized() || w->isFullScreen();
  const bool minimised = w->isMinimized();
  const bool resizable = w->minimumSize() != w->maximumSize();
  restore_action_->setEnabled(maximised || minimised);
  move_action_->setEnabled(!maximised && !minimised);
  size_action_->setEnabled(!maximised && !minimised && resizable);
  minimise_action_->setEnabled(!minimised);
  maximise_action_->setEnabled(!maximised && resizable);
  close_action_->setEnabled(true);
}

void TGradientCaption::ShowWindowMenu(const QPoint& global) {
  if (adjuster_->mode() != TKeyboardWindowAdjuster::Mode::None) return;
  // Built on first use: the window opens a little sooner without it.
  if (menu_ == nullptr) BuildWindowMenu();
  UpdateWindowMenu();
  menu_->popup(global);
}

void TGradientCaption::ShowWindowMenu() { ShowWindowMenu(mapToGlobal(QPoint(0, height()))); }

void TGradientCaption::contextMenuEvent(QContextMenuEvent* event) {
  ShowWindowMenu(event->globalPos());
  event->accept();
}

int TGradientCaption::BarHeight() { return kBarHeight; }

QSize TGradientCaption::sizeHint() const { return QSize(3 * kButtonWidth + 100, kBarHeight); }

void TGradientCaption::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title);
  update();
}

void TGradientCaption::SetIcon(const QIcon& icon) {
  icon_ = icon;
  update();
}

void TGradientCaption::SetGradientSteps(int steps) {
  if (steps == steps_) return;
  steps_ = steps;
  update();
}

void TGradientCaption::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void TGradientCaption::SetMaximised(bool maximised) {
  maximise_->SetKind(maximised ? TCaptionButton::Kind::Restore : TCaptionButton::Kind::Maximise);
  maximise_->setAccessibleName(maximised ? QStringLiteral("Восстановить")
                                         : QStringLiteral("Развернуть"));
}

QColor TGradientCaption::StartColor() const {
  return palette().color(QPalette::Active, QPalette::WindowText);
}

QColor TGradientCaption::EndColor(bool active) const {
  return active ? palette().color(QPalette::Active, QPalette::Highlight)
                : palette().color(QPalette::Inactive, QPalette::Mid);
}

QColor TGradientCaption::TextColor(bool active) const {
  return active ? palette().color(QPalette::Active, QPalette::HighlightedText)
                : palette().color(QPalette::Inactive, QPalette::WindowText);
}

QColor TGradientCaption::ButtonGlyphColor() const {
  const QColor behind[] = {EndColor(active_)};
  return ReadableColour({TextColor(active_)}, behind, kMinimumTitleContrast);
}

QRect TGradientCaption::TitleRect() const {
  const int text_left = kIconLeft + kIconSize + kTitleGap;
  return QRect(text_left, 0, std::max(0, GradientRect().width() - text_left), height());
}

std::vector<CaptionBand> TGradientCaption::PaintedBands() const {
  const QRect area = GradientRect();
  if (active_) return CaptionBands(area.width(), StartColor(), EndColor(true), steps_);
  return {CaptionBand{0, area.width(), EndColor(false)}};
}

std::vector<TitleRun> TGradientCaption::TitleColors() const {
  const QRect place = TitleRect();
  const QFontMetrics metrics(font());
  const QString shown = ElideTitle(title_, metrics, std::max(0, place.width() - 2));
  std::vector<int> edges;
  for (qsizetype i = 0; i <= shown.size(); ++i) {
    if (i > 0 && i < shown.size() && shown.at(i).isLowSurrogate()) continue;
    edges.push_back(place.left() + metrics.horizontalAdvance(shown.left(i)));
  }
  return TitleRuns(PaintedBands(), edges, TextColor(active_), kMinimumTitleContrast);
}

QRect TGradientCaption::GradientRect() const {
  return QRect(0, 0, std::max(0, width() - 3 * kButtonWidth), height());
}

void TGradientCaption::PlaceButtons() {
  const int right = width();
  close_->setGeometry(right - kButtonWidth, 0, kButtonWidth, height());
  maximise_->setGeometry(right - 2 * kButtonWidth, 0, kButtonWidth, height());
  minimise_->setGeometry(right - 3 * kButtonWidth, 0, kButtonWidth, height());
}

void TGradientCaption::resizeEvent(QResizeEvent* event) {
  PlaceButtons();
  QWidget::resizeEvent(event);
}

void TGradientCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = GradientRect();
  for (const CaptionBand& band : PaintedBands()) {
    p.fillRect(QRect(band.left, 0, band.right - band.left, area.height()), band.color);
  }
  // The caption buttons sit on the gradient's end colour, so the bar runs unbroken to the edge.
  p.fillRect(QRect(area.right() + 1, 0, width() - area.width(), height()), EndColor(active_));
  const int icon_top = (area.height() - kIconSize) / 2;
  if (!icon_.isNull()) icon_.paint(&p, QRect(kIconLeft, icon_top, kIconSize, kIconSize));
  const QRect place = TitleRect();
  const QFontMetrics metrics(font());
  const QString shown = ElideTitle(title_, metrics, std::max(0, place.width() - 2));
  // The title's colour may change along the gradient so that every glyph stays readable; the
  // whole title is drawn once per stretch, clipped to it, so glyphs keep their places.
  const std::vector<TitleRun> runs = TitleColors();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The first and last stretches reach past the title, for the glyphs' antialiased edges.
    const int left = i == 0 ? place.left() - 2 : runs[i].left;
    const int right = i + 1 == runs.size() ? area.width() : runs[i].right;
    p.save();
    p.setClipRect(QRect(left, 0, right - left, height()));
    p.setPen(runs[i].color);
    p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
  }
}

void TGradientCaption::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  manual_move_ = false;
  press_global_ = event->globalPosition().toPoint();
  window_origin_ = window()->pos();
  event->accept();
}

void TGradientCaption::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint global = event->globalPosition().toPoint();
  if (manual_move_) {
    window()->move(window_origin_ + (global - press_global_));
    return;
  }
  // The move starts only once the mouse really drags, so a double click still reaches us.
  if ((global - press_global_).manhattanLength() < QApplication::startDragDistance()) return;
  QWindow* handle = window()->windowHandle();
  if (window()->isMaximized()) return;
  if (handle != nullptr && handle->startSystemMove()) {
    pressed_ = false;
  } else {
    manual_move_ = true;  // no window manager to ask: move it ourselves
    window()->move(window_origin_ + (global - press_global_));
  }
}

void TGradientCaption::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  manual_move_ = false;
  QWidget::mouseReleaseEvent(event);
}

void TGradientCaption::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pressed_ = false;
  emit MaximiseRestoreRequested();
}

// ---- Move and Size from the keyboard ----

TKeyboardWindowAdjuster::TKeyboardWindowAdjuster(QWidget* anchor)
    : QObject(anchor), anchor_(anchor) {}

TKeyboardWindowAdjuster::~TKeyboardWindowAdjuster() {
  if (mode_ != Mode::None) qApp->removeEventFilter(this);
}

void TKeyboardWindowAdjuster::Start(Mode mode) {
  if (mode == Mode::None || mode_ != Mode::None) return;
  QWidget* window = anchor_->window();
  if (window->isMaximized() || window->isMinimized() || window->isFullScreen()) return;
  mode_ = mode;
  original_ = window->geometry();
  edges_ = {};
  // Every key goes to the adjustment until it ends, as in a system window menu.
  qApp->installEventFilter(this);
  QGuiApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));
}

void TKeyboardWindowAdjuster::Finish(bool keep) {
  if (mode_ == Mode::None) return;
  qApp->removeEventFilter(this);
  QGuiApplication::restoreOverrideCursor();
  if (!keep) anchor_->window()->setGeometry(original_);
  mode_ = Mode::None;
}

void TKeyboardWindowAdjuster::Step(int key, bool fine) {
  QWidget* window = anchor_->window();
  const int step = fine ? 1 : kStep;
  const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
  const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
  if (mode_ == Mode::Move) {
    window->move(window->pos() + QPoint(dx, dy));
    return;
  }
  // Size: the first arrow in each direction picks the edge that then follows the arrows.
  if (dx != 0 && !(edges_ & (Qt::LeftEdge | Qt::RightEdge)))
    edges_ |= dx < 0 ? Qt::LeftEdge : Qt::RightEdge;
  if (dy != 0 && !(edges_ & (Qt::TopEdge | Qt::BottomEdge)))
    edges_ |= dy < 0 ? Qt::TopEdge : Qt::BottomEdge;
  QRect g = window->geometry();
  const QSize least = window->minimumSize(), most = window->maximumSize();
  const auto width_ok = [&](int w) { return w >= least.width() && w <= most.width(); };
  const auto height_ok = [&](int h) { return h >= least.height() && h <= most.height(); };
  if (dx != 0 && (edges_ & Qt::LeftEdge) && width_ok(g.width() - dx)) g.setLeft(g.left() + dx);
  if (dx != 0 && (edges_ & Qt::RightEdge) && width_ok(g.width() + dx)) g.setRight(g.right() + dx);
  if (dy != 0 && (edges_ & Qt::TopEdge) && height_ok(g.height() - dy)) g.setTop(g.top() + dy);
  if (dy != 0 && (edges_ & Qt::BottomEdge) && height_ok(g.height() + dy))
    g.setBottom(g.bottom() + dy);
  window->setGeometry(g);
}

bool TKeyboardWindowAdjuster::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
      return true;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
          Step(key->key(), key->modifiers() & Qt::ControlModifier);
          break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          Finish(true);
          break;
        case Qt::Key_Escape:
          Finish(false);
          break;
        default:
          break;
      }
      return true;
    }
    case QEvent::MouseButtonPress:
      Finish(true);
      return true;
    case QEvent::ApplicationDeactivate:
      // The user went to another program: the window stays where it was taken.
      Finish(true);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zerdan::widgets
