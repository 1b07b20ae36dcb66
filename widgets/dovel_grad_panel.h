#pragma once

// A panel that fills its inside with a linear two-colour gradient and writes its caption centred
// over it. Otherwise a plain panel: a raised bevel, the palette's window colour, any children.

#include <QPoint>
#include <QString>
#include <QWidget>

#include "widgets/tcolor.h"

namespace zerdan::widgets {

class TDovelGradPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(quint32 ColorBegin READ ColorBegin WRITE SetColorBegin)
  Q_PROPERTY(quint32 ColorEnd READ ColorEnd WRITE SetColorEnd)
  Q_PROPERTY(TGradDirect GradDirect READ GradDirect WRITE SetGradDirect)
  Q_PROPERTY(bool UseGradient READ UseGradient WRITE SetUseGradient)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  enum TGradDirect : quint8 { gdVert = 0, gdHorz = 1 };
  Q_ENUM(TGradDirect)
  enum TBevelCut : quint8 { bvNone, bvLowered, bvRaised };
  Q_ENUM(TBevelCut)

  explicit TDovelGradPanel(QWidget* parent = nullptr);

  TColor ColorBegin() const { return color_begin_; }
  TColor ColorEnd() const { return color_end_; }
  TGradDirect GradDirect() const { return grad_direct_; }
  bool UseGradient() const { return use_gradient_; }
  void SetColorBegin(TColor value);
  void SetColorEnd(TColor value);
  void SetGradDirect(TGradDirect value);
  void SetUseGradient(bool value);

  // The plain panel's settings that decide the inside rectangle.
  QString Caption() const { return caption_; }
  TBevelCut BevelOuter() const { return bevel_outer_; }
  TBevelCut BevelInner() const { return bevel_inner_; }
  int BevelWidth() const { return bevel_width_; }
  int BorderWidth() const { return border_width_; }
  void SetCaption(const QString& value);
  void SetBevelOuter(TBevelCut value);
  void SetBevelInner(TBevelCut value);
  void SetBevelWidth(int value);
  void SetBorderWidth(int value);

  // The inside of the bevels and the border, where the gradient goes.
  QRect InsideRect() const;

  // Top-left corner of a centred text: half the difference of the sizes, halves to even.
  static QPoint CentredTextOrigin(QSize panel, QSize text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Stores a new value and asks for one repaint; an unchanged value asks for none.
  template <typename T>
  void Assign(T& field, const T& value) {
    if (value == field) return;
    field = value;
    update();
  }

  void PaintPlainPanel(class QPainter& painter);
  void PaintGradient(QPainter& painter, const QRect& inside);

  TColor color_begin_ = clBlack;
  TColor color_end_ = clWhite;
  TGradDirect grad_direct_ = gdVert;
  bool use_gradient_ = true;
  QString caption_;
  TBevelCut bevel_outer_ = bvRaised;
  TBevelCut bevel_inner_ = bvNone;
  int bevel_width_ = 1;
  int border_width_ = 0;
};

}  // namespace zerdan::widgets
