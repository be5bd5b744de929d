#pragma once

#include "audio/device_scan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tonkelo {

struct DeviceEntry {
    QString text;
    QVariant data; // invalid for the default input, else the device index
};

struct DeviceEntries {
    QList<DeviceEntry> entries;
    int current = 0;
};

inline const QString DEFAULT_INPUT_TEXT =
    QStringLiteral("🎸  Domyślne wejście gitary (Line-In / USB)");
inline const QString GUITAR_PREFIX = QStringLiteral("🎸  ");
inline const QString OTHER_PREFIX = QStringLiteral("🎚️  ");
inline constexpr int DEVICE_NAME_MAX = 35;

// Lower-case substrings of device names that suggest a guitar input.
const QStringList& guitar_keywords();

bool is_guitar_device(const QString& name);

// The first `max` code points of `name`; never splits a surrogate pair.
QString cut_code_points(const QString& name, int max);

// The combo box's entries: the default input first, then every device that can
// record, guitar-like ones marked, the first of those current. A scan that
// broke off keeps the entries it had and leaves the default entry current.
DeviceEntries device_entries(const DeviceScan& scan);

} // namespace tonkelo
