/*
 * Sorts a deviation into three bands by its magnitude; the sign only picks the direction told.
 */
#include "window/verdict.h"

#include "widgets/palette.h"

#include <cstdlib>

namespace tonkelo {

Verdict verdict_for(int cents) {
    const int off = std::abs(cents);
    const bool low = cents < 0;
    // Limits belong to the nearer band: -5 is in tune, 6 and 15 are yellow, 16 is red.
    if (off <= 5) {
        return {C_GREEN, QStringLiteral("✓  NASTROJONA"), QStringLiteral("rgba(63,185,80,0.12)"),
                QStringLiteral("nastrojona")};
    }
    if (off <= 15) {
        // The arrow shows which way to tune: -10 is too low, so it points up.
        return {C_YELLOW, low ? QStringLiteral("↑  ZA NISKO") : QStringLiteral("↓  ZA WYSOKO"),
                QStringLiteral("rgba(210,153,34,0.12)"),
                low ? QStringLiteral("za nisko") : QStringLiteral("za wysoko")};
    }
    // Said apart from the band above, as the badge's double arrow tells it.
    return {C_RED, low ? QStringLiteral("↑↑  ZA NISKO") : QStringLiteral("↓↓  ZA WYSOKO"),
            QStringLiteral("rgba(248,81,73,0.12)"),
            low ? QStringLiteral("dużo za nisko") : QStringLiteral("dużo za wysoko")};
}

} // namespace tonkelo
