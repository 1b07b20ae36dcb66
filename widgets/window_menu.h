#pragma once

// The window menu of a window without the manager's frame: Restore, Move, Size, Minimise,
// Maximise and Close, each enabled as the window's state allows. Each entry only asks; the window
// and its title bar do the work, after the menu has closed.

#include <QMenu>

class QAction;

namespace zerdan::widgets {

class TWindowMenu : public QMenu {
  Q_OBJECT
 public:
  explicit TWindowMenu(QWidget* parent);
  // Enables each entry as the state of `window` allows.
  void UpdateFor(const QWidget* window);
  // Makes the first enabled entry the current one, as a system window menu opens.
  void SelectFirstEntry();

 signals:
  void RestoreRequested();
  void MoveRequested();
  void SizeRequested();
  void MinimiseRequested();
  void MaximiseRequested();
  void CloseRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QAction* restore_;
  QAction* move_;
  QAction* size_;
  QAction* minimise_;
  QAction* maximise_;
  QAction* close_ = nullptr;
};

}  // namespace zerdan::widgets
