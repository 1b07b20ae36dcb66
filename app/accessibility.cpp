#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <utility>

#include "app/announcements.h"
#include "app/display_accessible.h"
#include "app/keypad.h"
#include "widgets/window_menu.h"

namespace zerdan::app {

namespace {

// The main window: a frame under its title, not an anonymous filler. While one of its menus is
// open the menu has the keyboard, and the frame says it is not the active window: Qt tells
// listeners the frame's activity again as the menu takes the focus, and a reader would otherwise
// take that for the window coming back and leave the menu.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (QApplication::activePopupWidget() != nullptr) s.active = false;
    return s;
  }
};

// Message boxes, the input box and the wait box: their modality is part of what they are. Their
// text is the box's label, which a reader reads with the box; it is not repeated as a description.
class DialogAccessible final : public QAccessibleWidget {
 public:
  DialogAccessible(QWidget* dialog, QAccessible::Role role) : QAccessibleWidget(dialog, role) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? widget()->windowTitle() : name;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.modal = widget()->isModal() || widget()->windowModality() != Qt::NonModal;
    return s;
  }
};

// An entry of the window menu. Screen readers name a menu entry but leave out its role and place
// unless asked, so the description says both.
class MenuEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuEntryAccessible(QMenu* menu, QAction* action) : menu_(menu), action_(action) {}

  bool isValid() const override { return !menu_.isNull() && !action_.isNull(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return menu_ ? menu_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(menu_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    switch (t) {
      case QAccessible::Name:
        return QString(action_->text()).remove(QLatin1Char('&'));
      case QAccessible::Description: {
        const auto [position, count] = Place();
        return position > 0 ? QStringLiteral("пункт меню, %1 из %2").arg(position).arg(count)
                            : QString();
      }
      default:
        return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return QRect();
    const QRect local = menu_->actionGeometry(action_);
    return QRect(menu_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.invisible = !action_->isVisible() || !menu_->isVisible();
    s.disabled = !action_->isEnabled();
    s.focusable = !action_->isSeparator();
    const bool current = menu_->activeAction() == action_;
    s.focused = current && menu_->isVisible();
    s.hotTracked = current;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || action_->isSeparator() || !action_->isEnabled()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid() || !action_->isEnabled()) return;
    menu_->hide();
    action_->trigger();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The entry's place among the menu's entries, separators left out, counted from 1.
  std::pair<int, int> Place() const {
    int position = 0, count = 0;
    for (QAction* action : menu_->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      ++count;
      if (action == action_) position = count;
    }
    return {position, count};
  }

  QPointer<QMenu> menu_;
  QPointer<QAction> action_;
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  if (class_name == QLatin1String("QAction")) {
    // Asked for by Qt's own menu interface as it lists the menu's entries.
    if (auto* menu = qobject_cast<widgets::TWindowMenu*>(object->parent()))
      return new MenuEntryAccessible(menu, static_cast<QAction*>(object));
    return nullptr;
  }
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (class_name == QLatin1String("QLineEdit") &&
      object->objectName() == QLatin1String(widget_names::kDisplay)) {
    return MakeDisplayAccessible(static_cast<QLineEdit*>(widget));
  }
  if (widget->isWindow() && class_name == QLatin1String("zerdan::app::TForm1")) {
    return new WindowAccessible(widget);
  }
  if (QAccessibleInterface* announcement = AnnouncementAccessible(class_name, object))
    return announcement;
  if (class_name == QLatin1String("QMessageBox")) {
    // Failures alert; the About box only informs.
    const bool failure = static_cast<QMessageBox*>(widget)->icon() != QMessageBox::Information;
    return new DialogAccessible(widget, failure ? QAccessible::AlertMessage : QAccessible::Dialog);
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
  WatchInputForAnnouncements();
}

QString DisplaySpokenName() { return QStringLiteral("экран"); }

QString DisplayDescription() { return QStringLiteral("Вводимое число или последний результат"); }

}  // namespace zerdan::app
