/*
 * Turns a device scan into the rows of an input list and picks the row to preselect. A recordable
 * device's name is matched against the keyword list, which settles both its prefix and whether it
 * may become the current row; the name is then cut to length.
 */
#include "window/device_list.h"

namespace tonkelo {

const QStringList& guitar_keywords() {
    static const QStringList keywords{
        "guitar",    "gitara",    "instrument",    "line",  "liniowe", "scarlett",
        "behringer", "u-phoria",  "rocksmith",     "helix", "katana",  "audiobox",
        "zoom",      "usb audio", "realtek audio", "inst",
    };
    return keywords;
}

bool is_guitar_device(const QString& name) {
    // The keywords are lower case and contains() is case-sensitive, so the name is lowered first.
    // Matching ignores word boundaries: "Online Mic" counts because of "line".
    const QString lower = name.toLower();
    for (const QString& keyword : guitar_keywords()) {
        if (lower.contains(keyword)) {
            return true;
        }
    }
    return false;
}

QString cut_code_points(const QString& name, int max) {
    const QList<uint> points = name.toUcs4();
    if (points.size() <= max) {
        return name;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max);
}

DeviceEntries device_entries(const DeviceScan& scan) {
    DeviceEntries result;
    result.entries.append({DEFAULT_INPUT_TEXT, QVariant()});
    int best_guitar_index = -1;
    for (const DeviceRecord& device : scan.devices) {
        if (device.max_input_channels <= 0) {
            continue;
        }
        const bool is_guitar_dev = is_guitar_device(device.name);
        const QString text = (is_guitar_dev ? GUITAR_PREFIX : OTHER_PREFIX) +
                             cut_code_points(device.name, DEVICE_NAME_MAX);
        // Skipped playback devices make row numbers and device indices differ, so the index
        // travels with the row.
        result.entries.append({text, QVariant(device.index)});
        if (is_guitar_dev && best_guitar_index == -1) {
            best_guitar_index = static_cast<int>(result.entries.size()) - 1;
        }
    }
    // Row 0 is the default input, so a match sits at 1 or higher.
    if (scan.complete && best_guitar_index > 0) {
        result.current = best_guitar_index;
    }
    return result;
}

} // namespace tonkelo
