// The boot loader's disk as the test bridges show it when the controller is in its boot
// loader: a small vfat image labelled "CRP DISABLD" on a loop device, mounted at a folder (as
// a desktop's automounter would), holding the running firmware as firmware.bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/sim/simulated_controller.h"

namespace touch::test {

// Makes and mounts the disk at folder; false with the reason in *why.
bool ShowLoopBootDisk(sim::SimulatedController& sim, const std::string& folder, std::string* why);
// test.bin once the copy is complete (the whole image, written and closed), else empty.
std::vector<uint8_t> CopiedImage(const std::string& folder);
// Unmounts the disk and removes its image.
void HideLoopBootDisk(const std::string& folder);

}  // namespace touch::test
