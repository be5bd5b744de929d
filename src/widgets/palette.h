#pragma once

#include <QColor>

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

} // namespace tonkelo
