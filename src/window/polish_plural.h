#pragma once

#include <QString>

namespace tonkelo {

// The form of a Polish noun that follows the whole number `n`: `one` for 1,
// `few` for 2-4, 22-24, 32-34 and so on (but not 12-14), `many` otherwise,
// as in 1 cent, 3 centy, 12 centów, 22 centy.
QString polish_plural(int n, const QString& one, const QString& few, const QString& many);

} // namespace tonkelo
