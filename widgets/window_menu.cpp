#include "widgets/window_menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

#include "widgets/platform.h"

namespace zerdan::widgets {

namespace {

QAction* AddEntry(QMenu* menu, const char* name, const char* text) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(QLatin1String(name));
  return action;
}

}  // namespace

TWindowMenu::TWindowMenu(QWidget* parent)
    : QMenu(parent),
      restore_(AddEntry(this, "RestoreAction", "&Восстановить")),
      move_(AddEntry(this, "MoveAction", "&Переместить")),
      size_(AddEntry(this, "SizeAction", "Раз&мер")),
      minimise_(AddEntry(this, "MinimiseAction", "С&вернуть")),
      maximise_(AddEntry(this, "MaximiseAction", "Ра&звернуть")) {
  setObjectName(QStringLiteral("WindowMenu"));
  addSeparator();
  close_ = AddEntry(this, "CloseAction", "&Закрыть");
  // Queued, so the menu has closed and the window has its focus back before anything happens.
  const auto later = [this](QAction* action, void (TWindowMenu::*request)()) {
    connect(action, &QAction::triggered, this, request, Qt::QueuedConnection);
  };
  later(restore_, &TWindowMenu::RestoreRequested);
  later(move_, &TWindowMenu::MoveRequested);
  later(size_, &TWindowMenu::SizeRequested);
  later(minimise_, &TWindowMenu::MinimiseRequested);
  later(maximise_, &TWindowMenu::MaximiseRequested);
  later(close_, &TWindowMenu::CloseRequested);
}

void TWindowMenu::UpdateFor(const QWidget* window) {
  const bool maximised = window->isMaximized() || window->isFullScreen();
  const bool minimised = window->isMinimized();
  const bool resizable = window->minimumSize() != window->maximumSize();
  // A box is neither minimised nor maximised on its own.
  const bool box = window->windowType() == Qt::Dialog;
  restore_->setEnabled(maximised || minimised);
  // Where the compositor places windows, a window cannot move itself from the keyboard.
  move_->setEnabled(!maximised && !minimised && CanPlaceWindows());
  size_->setEnabled(!maximised && !minimised && resizable);
  minimise_->setEnabled(!minimised && !box);
  maximise_->setEnabled(!maximised && resizable && !box);
  close_->setEnabled(true);
}

void TWindowMenu::keyPressEvent(QKeyEvent* event) {
  // Alt alone would close the menu. The Alt of the Alt+Space that opened it can arrive after the
  // menu is open, when a screen reader holds keys back to look at them first.
  if (event->key() == Qt::Key_Alt) {
    event->accept();
    return;
  }
  QMenu::keyPressEvent(event);
}

void TWindowMenu::SelectFirstEntry() {
  for (QAction* action : actions()) {
    if (action->isEnabled() && !action->isSeparator() && action->isVisible()) {
      setActiveAction(action);
      return;
    }
  }
}

}  // namespace zerdan::widgets
