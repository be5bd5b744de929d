#pragma once

#include <QColor>
#include <QString>

namespace tonkelo {

// How far off a deviation in whole cents is, as the badge, the read-out's
// colours and a screen reader tell it: in tune within 5 cents, a little off
// within 15, far off beyond.
struct Verdict {
    QColor color;
    QString text;       // the badge's text
    QString background; // an rgba(...) value for the badge sheet
    QString words;      // the verdict as a screen reader says it
};
Verdict verdict_for(int cents);

} // namespace tonkelo
