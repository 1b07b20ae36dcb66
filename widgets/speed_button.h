#pragma once

// A keypad key: a push button that never takes the keyboard focus and carries a Tag.
//
// The key paints its own caption colour and face rather than trusting the palette: a palette,
// style or theme change at run time replaces widget palettes, and the colours set on purpose
// (the red digits) must survive it. The face follows the palette's button colour, shifted only as
// far as every caption on the keypad needs to stay legible on it (3:1 or better).

#include <QColor>
#include <QPushButton>
#include <vector>

namespace zerdan::widgets {

class TSpeedButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
  Q_PROPERTY(QColor CaptionColor READ CaptionColor WRITE SetCaptionColor)

 public:
  explicit TSpeedButton(QWidget* parent = nullptr);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // The caption's colour; an invalid colour means the palette's button text.
  QColor CaptionColor() const { return caption_color_; }
  void SetCaptionColor(const QColor& color);
  // What the caption is painted in now.
  QColor ShownCaptionColor() const;

  // The face colour handed to the style now: the palette's button colour, or the nearest shade
  // of it on which every caption among the sibling keys reads at 3:1.
  QColor FaceColor() const;

  // The least contrast any caption reaches on the rendered face, at rest and under the mouse.
  static constexpr double kMinimumCaptionContrast = 3.0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void KeepCaptionColorInPalette();
  std::vector<QColor> CaptionColorsAround() const;
  // Forgets the chosen face of this key and of its siblings, which share their captions' needs.
  void ForgetFaces();

  int tag_ = 0;
  QColor caption_color_;
  bool fixing_palette_ = false;
  // The face chosen for the current palette, style and height; invalid until painted.
  mutable QColor face_;
};

}  // namespace zerdan::widgets
