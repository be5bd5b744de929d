#pragma once

#include <QColor>
#include <QString>

// Style sheets of the main window. A widget changes its look by having its
// whole sheet replaced with one of these.
namespace tonkelo::style {

// The card's corner radius in pixels, which its labels take on too.
inline constexpr int CARD_RADIUS = 20;

QString window_sheet();
QString card_sheet();
QString start_button_sheet();
// The same with a ring that shows keyboard focus.
QString start_button_focus_sheet();
// The device list's own sheet while keyboard focus shows (the window's sheet
// styles it otherwise).
QString device_list_focus_sheet();
QString title_sheet();
QString status_dot_sheet(const QColor& color);
QString status_label_sheet();
QString note_sheet(const QColor& color);
QString freq_sheet();
QString octave_sheet();
QString cents_sheet(const QColor& color);
QString badge_sheet(const QString& background, const QColor& color);
QString badge_waiting_sheet();
QString divider_sheet();
QString caption_sheet();
QString lock_label_sheet(const QColor& color);

} // namespace tonkelo::style
