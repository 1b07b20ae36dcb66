#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QVariant>
#include <algorithm>

#include "app/keypad.h"
#include "widgets/speed_button.h"

namespace zerdan::app {

namespace {

// Set on the display while a key's report stands; its description then carries it.
constexpr char kStatusProperty[] = "zerdanAccessibleStatus";
// A key's own description, kept while the key carries a report instead.
constexpr char kOwnDescriptionProperty[] = "zerdanOwnDescription";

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
      case QAccessible::Description: {
        const QString status = edit()->property(kStatusProperty).toString();
        return status.isEmpty() ? edit()->accessibleDescription() : status;
      }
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
    // Measured from the caret, the one place whose position the line edit tells.
    const QString all = edit()->text();
    offset = std::clamp(offset, 0, static_cast<int>(all.size()));
    const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(edit()->font());
    const int caret_at = edit()->cursorPosition();
    const int x = offset <= caret_at
                      ? caret.x() - metrics.horizontalAdvance(all.mid(offset, caret_at - offset))
                      : caret.x() + metrics.horizontalAdvance(all.mid(caret_at, offset - caret_at));
    const int width = offset < all.size() ? metrics.horizontalAdvance(all.at(offset)) : 1;
    const QRect local(x, caret.y(), width, caret.height());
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
};

// The main window: a frame under its title, not an anonymous filler.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }
};

// Message boxes, the input box and the wait box: their modality is part of what they are.
class DialogAccessible final : public QAccessibleWidget {
 public:
  DialogAccessible(QWidget* dialog, QAccessible::Role role) : QAccessibleWidget(dialog, role) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? widget()->windowTitle() : name;
    }
    if (auto* box = qobject_cast<QMessageBox*>(widget())) {
      if (t == QAccessible::Description || t == QAccessible::Value) return box->text();
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.modal = widget()->isModal() || widget()->windowModality() != Qt::NonModal;
    return s;
  }
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (class_name == QLatin1String("QLineEdit") &&
      object->objectName() == QLatin1String(widget_names::kDisplay)) {
    return new DisplayAccessible(static_cast<QLineEdit*>(widget));
  }
  if (widget->isWindow() && class_name == QLatin1String("zerdan::app::TForm1")) {
    return new WindowAccessible(widget);
  }
  if (class_name == QLatin1String("QMessageBox")) {
    return new DialogAccessible(widget, QAccessible::AlertMessage);
  }
  if (class_name == QLatin1String("QInputDialog") ||
      class_name == QLatin1String("QProgressDialog")) {
    return new DialogAccessible(widget, QAccessible::Dialog);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void AnnounceDisplay(QLineEdit* display, const QString& status) {
  display->setProperty(kStatusProperty, status);
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus != display && focus->window() == display->window() &&
      qobject_cast<widgets::TSpeedButton*>(focus) != nullptr) {
    if (!focus->property(kOwnDescriptionProperty).isValid())
      focus->setProperty(kOwnDescriptionProperty, focus->accessibleDescription());
    // Sends the change itself, even when the text is the same as before.
    focus->setAccessibleDescription(QString());
    focus->setAccessibleDescription(status);
  }
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(display, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

void RestoreKeyDescription(QWidget* key) {
  const QVariant own = key->property(kOwnDescriptionProperty);
  if (!own.isValid()) return;
  key->setProperty(kOwnDescriptionProperty, QVariant());
  key->setAccessibleDescription(own.toString());
}

void ForgetAnnouncement(QLineEdit* display) { display->setProperty(kStatusProperty, QVariant()); }

QString DisplaySpokenName() { return QStringLiteral("экран"); }

QString DisplayDescription() { return QStringLiteral("Вводимое число или последний результат"); }

}  // namespace zerdan::app
