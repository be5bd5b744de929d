#pragma once

#include <QList>
#include <QMetaType>

namespace tonkelo {

// One channel of float samples in time order, full scale -1..+1. Each block
// is a fresh copy that travels with its signal; the receiver owns it.
using AudioBlock = QList<float>;

} // namespace tonkelo
