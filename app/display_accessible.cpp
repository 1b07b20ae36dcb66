#include "app/display_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zerdan::app {

namespace {

bool IsSpace(QChar c) { return c.isSpace(); }

// The piece of text around an offset for one boundary type, found in a single pass so that every
// query ends at once, at the end of the text included. Words are runs of non-blanks together with
// the blanks after them; a one-line display is one sentence, line and paragraph.
void Segment(const QString& text, int offset, QAccessible::TextBoundaryType boundary, int* start,
             int* end) {
  const int length = static_cast<int>(text.size());
  offset = std::clamp(offset, 0, length);
  switch (boundary) {
    case QAccessible::CharBoundary: {
      *start = offset;
      *end = std::min(length, offset + 1);
      if (*end < length && text.at(offset).isHighSurrogate() && text.at(*end).isLowSurrogate())
        ++*end;
      return;
    }
    case QAccessible::WordBoundary: {
      // A word starts at a non-blank after a blank; the text's start is always a start.
      const int at = offset == length && length > 0 ? length - 1 : offset;
      const auto starts_word = [&](int i) {
        return !IsSpace(text.at(i)) && IsSpace(text.at(i - 1));
      };
      *start = 0;
      for (int i = 1; i <= at && i < length; ++i) {
        if (starts_word(i)) *start = i;
      }
      *end = length;
      for (int i = *start + 1; i < length; ++i) {
        if (starts_word(i)) {
          *end = i;
          break;
        }
      }
      return;
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::NoBoundary:
      *start = 0;
      *end = length;
      return;
  }
  *start = 0;
  *end = length;
}

class DisplayAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
 public:
  explicit DisplayAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return edit()->accessibleName();
      case QAccessible::Value:
        return edit()->text();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !edit()->isReadOnly();
    s.readOnly = edit()->isReadOnly();
    s.selectableText = true;
    return s;
  }

  // ---- text ----
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = *start + static_cast<int>(edit()->selectedText().size());
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int length = characterCount();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override {
    edit()->setCursorPosition(std::clamp(position, 0, characterCount()));
  }
  QString text(int start, int end) const override {
    const QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    const QString all = edit()->text();
    if (boundary == QAccessible::CharBoundary && offset >= all.size()) {
      *start = *end = static_cast<int>(all.size());
      return QString();
    }
    Segment(all, offset, boundary, start, end);
    return all.mid(*start, *end - *start);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    const QString all = edit()->text();
    int s = 0, e = 0;
    Segment(all, offset, boundary, &s, &e);
    if (boundary == QAccessible::CharBoundary) s = std::clamp(offset, 0, int(all.size()));
    if (s <= 0) {
      *start = *end = 0;
      return QString();
    }
    Segment(all, s - 1, boundary, start, end);
    *end = std::min(*end, s);
    return all.mid(*start, *end - *start);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    const QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    int s = 0, e = 0;
    Segment(all, offset, boundary, &s, &e);
    if (e >= length || offset >= length) {
      *start = *end = length;
      return QString();
    }
    Segment(all, e, boundary, start, end);
    return all.mid(*start, *end - *start);
  }

  QRect characterRect(int offset) const override {
    // Measured from the caret, the one place whose position the line edit tells. A reader that
    // wants the area of a range asks for every character in turn, so both the left edges and the
    // caret are measured once and then looked up.
    const std::vector<qreal>& lefts = LeftEdges();
    const int length = static_cast<int>(lefts.size()) - 1;
    offset = std::clamp(offset, 0, length);
    const Caret& caret = CaretNow();
    const qreal x = caret.rect.x() + lefts[offset] - lefts[std::clamp(caret.position, 0, length)];
    const qreal width = offset < length ? lefts[offset + 1] - lefts[offset] : 1;
    const QRect local(static_cast<int>(std::lround(x)), caret.rect.y(),
                      std::max(1, static_cast<int>(std::lround(width))), caret.rect.height());
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(local)) return -1;
    return edit()->cursorPositionAt(local);
  }
  void scrollToSubstring(int start, int end) override {
    setCursorPosition(end);
    setCursorPosition(start);
  }
  // One plain run over the whole text: no empty runs for a reader to stop short at.
  QString attributes(int offset, int* start, int* end) const override {
    (void)offset;
    *start = 0;
    *end = characterCount();
    return QString();
  }

  // ---- editable text ----
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& inserted) override {
    replaceText(offset, offset, inserted);
  }
  void replaceText(int start, int end, const QString& replacement) override {
    if (edit()->isReadOnly()) return;
    QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    all.replace(start, end - start, replacement);
    edit()->setText(all);
    edit()->setCursorPosition(start + static_cast<int>(replacement.size()));
  }

 private:
  struct Caret {
    QRect rect;
    int position = 0;
  };

  // The left edge of each character from the start of the text, and the text's right end last.
  // A character's advance is taken next to the one after it, so that kerning is counted as the
  // line edit counts it; the two halves of a surrogate pair are one character.
  const std::vector<qreal>& LeftEdges() const {
    const QString all = edit()->text();
    const QFont font = edit()->font();
    // The same buffer is the same text: the line edit never writes into a buffer it shares.
    if (!lefts_.empty() && all.constData() == measured_.constData() &&
        all.size() == measured_.size() && font == measured_font_) {
      return lefts_;
    }
    const QFontMetricsF metrics(font);
    QHash<QString, qreal> advances;  // few distinct pairs in a long number
    const auto advance = [&](const QString& piece) {
      auto it = advances.constFind(piece);
      if (it == advances.constEnd()) it = advances.insert(piece, metrics.horizontalAdvance(piece));
      return *it;
    };
    const auto unit_at = [&](qsizetype i) {
      const bool pair =
          i + 1 < all.size() && all.at(i).isHighSurrogate() && all.at(i + 1).isLowSurrogate();
      return all.mid(i, pair ? 2 : 1);
    };
    lefts_.assign(static_cast<std::size_t>(all.size()) + 1, 0);
    qreal x = 0;
    for (qsizetype i = 0; i < all.size();) {
      const QString unit = unit_at(i);
      const qsizetype next = i + unit.size();
      lefts_[static_cast<std::size_t>(i)] = x;
      if (next < all.size()) {
        const QString following = unit_at(next);
        x += advance(unit + following) - advance(following);
      } else {
        x += advance(unit);
      }
      // The second half of a pair starts where the character ends.
      if (unit.size() == 2) lefts_[static_cast<std::size_t>(i) + 1] = x;
      i = next;
    }
    lefts_.back() = x;
    measured_ = all;
    measured_font_ = font;
    return lefts_;
  }

  // The caret as the line edit places it. It scrolls only when it paints, so the place asked once
  // holds until control returns to the event loop.
  const Caret& CaretNow() const {
    if (!*caret_valid_) {
      caret_.rect = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      caret_.position = edit()->cursorPosition();
      *caret_valid_ = true;
      QTimer::singleShot(0, edit(), [valid = caret_valid_] { *valid = false; });
    }
    return caret_;
  }

  mutable std::vector<qreal> lefts_;
  mutable QString measured_;
  mutable QFont measured_font_;
  mutable Caret caret_;
  std::shared_ptr<bool> caret_valid_ = std::make_shared<bool>(false);
};

}  // namespace

QAccessibleInterface* MakeDisplayAccessible(QLineEdit* display) {
  return new DisplayAccessible(display);
}

}  // namespace zerdan::app
