#include "audio/device_scan.h"

#include <portaudio.h>

namespace tonkelo {

DeviceScan scan_devices() {
    DeviceScan scan;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) {
        scan.complete = false;
        return scan;
    }
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) {
            scan.complete = false;
            return scan;
        }
        // Invalid bytes become U+FFFD: a device is never lost to its name.
        scan.devices.append(
            {i, QString::fromUtf8(info->name ? info->name : ""), info->maxInputChannels});
    }
    return scan;
}

} // namespace tonkelo
