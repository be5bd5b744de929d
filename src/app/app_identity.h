#pragma once

#include <QIcon>
#include <QString>

namespace tonkelo {

// The reverse-DNS id that names the desktop entry, the icon and the metadata.
QString app_id();

// The program's icon, at every size it is drawn at.
QIcon app_icon();

// Ties the application to its desktop entry and gives every window the icon.
// Call before the first window is created: Wayland reads the id then.
void apply_app_identity();

} // namespace tonkelo
