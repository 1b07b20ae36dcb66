#include "widgets/speed_button.h"

namespace zerdan::widgets {

TSpeedButton::TSpeedButton(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoDefault(false);
  // The keys sit at fixed places; they must not claim a larger size than they are given.
  setMinimumSize(0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace zerdan::widgets
