#include "widgets/speed_button.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "widgets/contrast.h"

namespace zerdan::widgets {

namespace {

// The width the face is sampled at, that of most keys.
constexpr int kSampleWidth = 33;

// The darkest and lightest pixels of a face the style renders with `face` as button colour, at
// rest and under the mouse, on three columns away from the outline and the rounded corners.
std::vector<QColor> RenderedFace(QStyle* style, const QStyleOptionButton& base, const QColor& face,
                                 const QWidget* widget) {
  QColor darkest, lightest;
  double low = 2, high = -1;
  for (const bool hover : {false, true}) {
    QStyleOptionButton option = base;
    option.palette.setColor(QPalette::Button, face);
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus);
    option.state.setFlag(QStyle::State_MouseOver, hover);
    option.text.clear();
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(option.palette.color(QPalette::Window));
    {
      QPainter painter(&image);
      option.rect = image.rect();
      style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, widget);
    }
    const int inset = 4;
    for (int y = inset; y < image.height() - inset; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (const int x : {image.width() / 4, image.width() / 2, image.width() * 3 / 4}) {
        const QColor c = QColor::fromRgb(row[x]);
        const double l = RelativeLuminance(c);
        if (l < low) low = l, darkest = c;
        if (l > high) high = l, lightest = c;
      }
    }
  }
  if (!darkest.isValid()) return {};
  return {darkest, lightest};
}

QString CacheKey(const QStyle* style, const QStyleOptionButton& option,
                 const std::vector<QColor>& captions) {
  QString key = QString::fromLatin1(style->metaObject()->className());
  for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Light,
                                         QPalette::Dark, QPalette::Mid, QPalette::Shadow}) {
    key += QLatin1Char(' ') + option.palette.color(role).name(QColor::HexArgb);
  }
  for (const QColor& c : captions) key += QLatin1Char(' ') + c.name(QColor::HexArgb);
  key += QStringLiteral(" %1").arg(option.rect.height());
  return key;
}

// The palette's button colour when every caption reads on it; otherwise the nearest shade of it,
// lighter or darker, on which they all do.
QColor ChooseFace(QStyle* style, const QStyleOptionButton& option,
                  const std::vector<QColor>& captions, const QWidget* widget) {
  static QHash<QString, QColor> cache;
  const QString key = CacheKey(style, option, captions);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QColor button = option.palette.color(QPalette::Button);
  const auto worst = [&](const QColor& face) {
    const std::vector<QColor> shown = RenderedFace(style, option, face, widget);
    double least = 21;
    for (const QColor& c : captions) least = std::min(least, WorstContrast(c, shown));
    return least;
  };
  QColor chosen = button;
  if (worst(button) < TSpeedButton::kMinimumCaptionContrast) {
    float h = 0, s = 0, l = 0, a = 0;
    button.getHslF(&h, &s, &l, &a);
    double best = -1;
    for (int step = 1; step <= 50; ++step) {
      bool found = false;
      for (const int sign : {-1, 1}) {
        const float shifted = l + static_cast<float>(sign * step) * 0.02f;
        if (shifted < 0 || shifted > 1) continue;
        const QColor face = QColor::fromHslF(h, s, shifted, a);
        const double w = worst(face);
        if (w >= TSpeedButton::kMinimumCaptionContrast && !found) {
          chosen = face;
          found = true;
        } else if (!found && w > best) {
          best = w;
          chosen = face;  // the best so far, should nothing reach the mark
        }
      }
      if (found) break;
    }
  }
  cache.insert(key, chosen);
  return chosen;
}

// The style keeps each face it draws under its palette's cache key, which every changed copy of
// a palette renews: one palette per set of colours lets keys that look alike share one drawing.
const QPalette& SharedPalette(const QPalette& palette) {
  static QHash<QByteArray, QPalette> palettes;
  QByteArray colours;
  colours.reserve(int(QPalette::NColorGroups) * int(QPalette::NColorRoles) * 4);
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const QRgb rgba = palette
                            .color(static_cast<QPalette::ColorGroup>(group),
                                   static_cast<QPalette::ColorRole>(role))
                            .rgba();
      colours.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    }
  }
  if (const auto it = palettes.constFind(colours); it != palettes.constEnd()) return *it;
  // A handful in use at a time; many only after many changes of the desktop's colours.
  if (palettes.size() >= 256) palettes.clear();
  return *palettes.insert(colours, palette);
}

}  // namespace

TSpeedButton::TSpeedButton(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoDefault(false);
  setAttribute(Qt::WA_Hover);
  // The keys sit at fixed places; they must not claim a larger size than they are given.
  setMinimumSize(0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TSpeedButton::SetCaptionColor(const QColor& color) {
  caption_color_ = color;
  KeepCaptionColorInPalette();
  ForgetFaces();
  update();
}

QColor TSpeedButton::ShownCaptionColor() const {
  return caption_color_.isValid() ? caption_color_ : palette().color(QPalette::ButtonText);
}

std::vector<QColor> TSpeedButton::CaptionColorsAround() const {
  std::vector<QColor> colors{palette().color(QPalette::ButtonText)};
  const auto add = [&](const QColor& c) {
    if (c.isValid() && std::find(colors.begin(), colors.end(), c) == colors.end())
      colors.push_back(c);
  };
  add(caption_color_);
  if (parentWidget() != nullptr) {
    for (const auto* key :
         parentWidget()->findChildren<const TSpeedButton*>(Qt::FindDirectChildrenOnly)) {
      add(key->caption_color_);
    }
  }
  return colors;
}

QColor TSpeedButton::FaceColor() const {
  if (face_.isValid()) return face_;
  QStyleOptionButton option;
  initStyleOption(&option);
  // The face's shading runs from top to bottom: keys of one height share one face.
  option.rect = QRect(0, 0, kSampleWidth, std::max(12, height()));
  face_ = ChooseFace(style(), option, CaptionColorsAround(), this);
  return face_;
}

void TSpeedButton::ForgetFaces() {
  face_ = QColor();
  if (parentWidget() == nullptr) return;
  for (auto* key : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly)) {
    key->face_ = QColor();
    key->update();
  }
}

void TSpeedButton::resizeEvent(QResizeEvent* event) {
  face_ = QColor();
  QPushButton::resizeEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.palette.setColor(QPalette::Button, FaceColor());
  option.palette.setColor(QPalette::ButtonText, ShownCaptionColor());
  option.palette = SharedPalette(option.palette);
  painter.drawControl(QStyle::CE_PushButton, option);
  // The style's own hover look is a faint lightening; a ring in the highlight colour shows at
  // once which key the mouse is on. A pressed key keeps the style's pressed look.
  if ((option.state & QStyle::State_MouseOver) && !(option.state & QStyle::State_Sunken) &&
      isEnabled()) {
    const QColor face = option.palette.color(QPalette::Button);
    const QColor face_set[] = {face};
    const QColor ring =
        ReadableColour({palette().color(QPalette::Highlight)}, face_set, kMinimumCaptionContrast);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2.5, 2.5);
  }
}

void TSpeedButton::KeepCaptionColorInPalette() {
  if (!caption_color_.isValid() || fixing_palette_) return;
  const QPalette& now = palette();
  if (now.color(QPalette::Active, QPalette::ButtonText) == caption_color_ &&
      now.color(QPalette::Inactive, QPalette::ButtonText) == caption_color_ &&
      now.color(QPalette::Disabled, QPalette::ButtonText) == caption_color_) {
    return;
  }
  fixing_palette_ = true;
  QPalette own = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    own.setColor(group, QPalette::ButtonText, caption_color_);
  setPalette(own);
  fixing_palette_ = false;
}

void TSpeedButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    KeepCaptionColorInPalette();
    face_ = QColor();
    update();
  }
  QPushButton::changeEvent(event);
}

bool TSpeedButton::event(QEvent* event) {
  const bool handled = QPushButton::event(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
    KeepCaptionColorInPalette();
    face_ = QColor();
    update();
  }
  return handled;
}

}  // namespace zerdan::widgets
