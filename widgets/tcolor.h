#pragma once

// The 32-bit colour value the window's layout is written in: red in bits 0-7, green in 8-15,
// blue in 16-23; the high byte marks system colours and special values.

#include <QColor>
#include <QRgba64>
#include <cstdint>

namespace zerdan::widgets {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindowText = clSystemColor | 8;

// The 16-bit channels of a colour's three low bytes: the byte repeated in both halves (c * 257).
// The high byte is ignored on purpose: system colours are not resolved.
constexpr QRgba64 Rgba64OfTColor(TColor c) {
  return QRgba64::fromRgba64(static_cast<quint16>((c & 0xFF) * 257),
                             static_cast<quint16>(((c >> 8) & 0xFF) * 257),
                             static_cast<quint16>(((c >> 16) & 0xFF) * 257), 0xFFFF);
}

inline QColor QColorOfTColor(TColor c) { return QColor::fromRgba64(Rgba64OfTColor(c)); }

}  // namespace zerdan::widgets
