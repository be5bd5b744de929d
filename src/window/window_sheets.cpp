/*
 * Builds the style sheet texts for the window and its widgets by putting palette colours into
 * fixed templates. Some sheets build on others, so a change to the start button or badge sheet
 * also reaches its focus or waiting form. The window compares a new sheet with the current one
 * before setting it, so equal arguments must keep giving equal text.
 */
#include "window/window_sheets.h"

#include "widgets/palette.h"

namespace tonkelo::style {

namespace {
// name() gives #rrggbb without alpha, so a translucent background has to come as rgba(...) text.
QString hex(const QColor& c) {
    return c.name();
}
} // namespace

QString window_sheet() {
    return QStringLiteral("QMainWindow, QWidget { background: %1; }\n"
                          "QLabel { color: %2; }\n"
                          "QComboBox { background: %3; color: %2; border: 1px solid %4; "
                          "border-radius: 8px; padding: 4px 10px; font-size: 13px; }\n"
                          "QComboBox QAbstractItemView { background: %3; color: %2; "
                          "selection-background-color: %5; }\n"
                          "QComboBox::drop-down { border: none; }")
        .arg(hex(C_BG), hex(C_TEXT), hex(C_CARD), hex(C_BORDER), hex(C_PRIMARY));
}

QString card_sheet() {
    // QLabel is a QFrame, so labels inside the card take this background, border and rounding too,
    // unless their own sheets override them.
    return QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: %3px; }")
        .arg(hex(CARD_BACKGROUND), hex(C_BORDER))
        .arg(CARD_RADIUS);
}

QString start_button_sheet() {
    // A pressed button is usually hovered as well; both rules weigh the same, so the pressed one
    // must stay last to win.
    return QStringLiteral(
               "QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, "
               "stop:1 %2); color: white; border: none; border-radius: 14px; font-size: 16px; "
               "font-weight: 700; letter-spacing: 0.5px; }\n"
               "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
               "stop:0 %2, stop:1 %3); }\n"
               "QPushButton:pressed { background: %1; }")
        .arg(hex(C_PRIMARY_D), hex(C_PRIMARY), hex(C_PRIMARY_L));
}

QString start_button_focus_sheet() {
    // The added rule has the same selector as the base rule, so it must follow it to override
    // `border: none`.
    return start_button_sheet() +
           QStringLiteral("\nQPushButton { border: 2px solid %1; }").arg(hex(C_TEXT));
}

QString device_list_focus_sheet() {
    return QStringLiteral("QComboBox { border: 2px solid %1; }").arg(hex(C_PRIMARY_L));
}

QString title_sheet() {
    return QStringLiteral("font-size: 20px; font-weight: 800; letter-spacing: -0.5px;");
}

QString status_dot_sheet(const QColor& color) {
    return QStringLiteral("color: %1; font-size: 12px;").arg(hex(color));
}

QString status_label_sheet() {
    return QStringLiteral("color: %1; font-size: 12px;").arg(hex(C_MUTED));
}

QString note_sheet(const QColor& color) {
    // Only the colour varies, so a new verdict leaves the note box's fitted width valid.
    return QStringLiteral("font-size: 100px; font-weight: 900; letter-spacing: -6px; color: %1;")
        .arg(hex(color));
}

QString freq_sheet() {
    return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(hex(C_TEXT));
}

QString octave_sheet() {
    return QStringLiteral("font-size: 13px; color: %1;").arg(hex(C_MUTED));
}

QString cents_sheet(const QColor& color) {
    return QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(hex(color));
}

QString badge_sheet(const QString& background, const QColor& color) {
    // The 13px radius is half the badge's fixed height of 26, which makes its ends round; change
    // both together.
    return QStringLiteral("background: %1; color: %2; border-radius: 13px; font-size: 11px; "
                          "font-weight: 700; letter-spacing: 1px; padding: 0 14px;")
        .arg(background, hex(color));
}

QString badge_waiting_sheet() {
    return badge_sheet(QStringLiteral("rgba(100,100,100,0.15)"), C_MUTED);
}

QString divider_sheet() {
    // Without `border: none` the card's QFrame border would reach this line too.
    return QStringLiteral("border: none; background: %1; min-height: 1px; max-height: 1px;")
        .arg(hex(C_BORDER));
}

QString caption_sheet() {
    return QStringLiteral("font-size: 12px; color: %1;").arg(hex(C_MUTED));
}

QString lock_label_sheet(const QColor& color) {
    return QStringLiteral("color: %1; font-size: 11px; font-weight: 600; letter-spacing: 0.5px;")
        .arg(hex(color));
}

} // namespace tonkelo::style
