/*
 * Chooses a noun form from a count's size and its last two digits.
 */
#include "window/polish_plural.h"

#include <cstdlib>

namespace tonkelo {

QString polish_plural(int n, const QString& one, const QString& few, const QString& many) {
    const int a = std::abs(n);
    // The whole value counts: 21 takes `many`.
    if (a == 1) {
        return one;
    }
    const int last = a % 10;
    const int last_two = a % 100;
    return last >= 2 && last <= 4 && (last_two < 12 || last_two > 14) ? few : many;
}

} // namespace tonkelo
