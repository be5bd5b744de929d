#pragma once

#include <QList>
#include <QString>

namespace tonkelo {

// What the device list needs to know of one PortAudio device.
struct DeviceRecord {
    int index = -1; // PortAudio device index
    QString name;
    int max_input_channels = 0;
};

// The devices read so far, and whether reading them broke off part-way.
struct DeviceScan {
    QList<DeviceRecord> devices;
    bool complete = true;
};

// Reads PortAudio's device list, every host API's devices in index order;
// PortAudio must be initialised, or the scan is empty and incomplete.
DeviceScan scan_devices();

} // namespace tonkelo
