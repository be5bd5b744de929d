#pragma once

#include <QColor>

#include <array>

// The dark theme's named colours. Style sheets take them through QColor::name(),
// so these values are exactly what every sheet contains. QColor(QRgb) makes them opaque.
namespace tonkelo {

inline const QColor C_BG{QRgb{0x0d1117}};
inline const QColor C_SURFACE{QRgb{0x161b22}};
inline const QColor C_CARD{QRgb{0x1c2128}};
inline const QColor C_BORDER{QRgb{0x30363d}};
inline const QColor C_TEXT{QRgb{0xe6edf3}};
inline const QColor C_MUTED{QRgb{0x7d8590}};
inline const QColor C_PRIMARY{QRgb{0x7c6aff}};
inline const QColor C_PRIMARY_D{QRgb{0x4b3fcc}};
inline const QColor C_GREEN{QRgb{0x3fb950}};
inline const QColor C_YELLOW{QRgb{0xd29922}};
inline const QColor C_RED{QRgb{0xf85149}};

// The tuning card's fill. The window's card is filled with it, and the meter, the
// strip and the string buttons, which cover all their pixels, paint it behind
// their drawing, so that they sit on the card seamlessly; a new card colour is
// written here alone.
inline const QColor& CARD_BACKGROUND = C_SURFACE;

// Fixed colours outside the theme's table, each written once here. The string buttons,
// the waveform and the splash otherwise paint with the theme's values above.
inline const QColor C_PRIMARY_L{QRgb{0x9d8fff}};     // bright end of the violet gradients
inline const QColor C_CARD_HOVER{QRgb{0x252b35}};    // a string button under the pointer
inline const QColor C_TEXT_SOFT{QRgb{0xc9d1d9}};     // an unchecked string button's letter
inline const QColor C_SPLASH_TOP{QRgb{0x1a1535}};    // the splash card's gradient, top
inline const QColor C_SPLASH_BOTTOM{QRgb{0x111827}}; // and bottom
inline const QColor C_SPLASH_TRACK{QRgb{0x1f2937}};  // the splash's progress track

// The splash's six strings, top row first: lighter towards the bottom.
inline const std::array<QColor, 6> C_STRING_GREYS{
    QColor{QRgb{0xb0b8c8}}, QColor{QRgb{0xb8bfc9}}, QColor{QRgb{0xc2c8d2}},
    QColor{QRgb{0xcbd2db}}, QColor{QRgb{0xd5dce5}}, QColor{QRgb{0xe0e8f0}},
};

} // namespace tonkelo
