/*
 * Finds, opens and drives one HID interface through a HidTransport. Each scan enumerates afresh by
 * position. FindDevicePath records the interface it named in lastFound_, OpenCandidate uses that
 * record to tell whether a permission refusal concerns the wanted ids, and Adopt copies it into
 * opened_, so a candidate must be opened right after its position is found. Open and OpenPath keep
 * one matching handle and take its report lengths. WriteReport and ReadReport then move single
 * reports, while Reset keeps the public Opened and Handle fields in step.
 */
#include "device/chid_device.h"

#include <algorithm>
#include <cstring>

namespace touch {

namespace {

// Both -1 and 0 count as no handle, so a transport returning either one is taken as a failed open.
bool ValidHandle(HidHandle handle) { return handle != -1 && handle != 0; }

}  // namespace

CHIDDevice::CHIDDevice(HidTransport& transport) : transport_(transport) { Reset(); }

CHIDDevice::~CHIDDevice() { (void)Close(); }

void CHIDDevice::Reset() {
  Handle = -1;
  Opened = 0;
  InputReportLength = 0;
  OutputReportLength = 0;
  FeatureReportLength = 0;
  // Linux has no settable input-report ring in the Windows sense, so this starts at 0 as it
  // does on every platform other than the old NT 5.x releases.
  InputBufferCount = 0;
}

int CHIDDevice::FindDevicePath(unsigned position, std::string* path) {
  if (position >= kMaxInterfaces) return 0;
  // A fresh scan each time: a device may have come or gone since the previous position.
  std::vector<HidInterfaceInfo> interfaces = transport_.Enumerate();
  if (position >= interfaces.size()) return 0;
  lastFound_ = interfaces[position];
  if (path != nullptr) *path = lastFound_.path;
  return 1;
}

HidHandle CHIDDevice::OpenCandidate(const std::string& path, uint16_t vendorId,
                                    uint16_t productId) {
  // An over-long path is no candidate at all: cutting it short could name another node.
  if (path.size() > kMaxPathLength) return -1;
  OpenError why = OpenError::kNone;
  HidHandle handle = transport_.Open(path, &why);
  if (!ValidHandle(handle)) {
    // A refusal is recorded only when the path is the one FindDevicePath named last and its listed
    // ids are the wanted ones, so a denied node of another device leaves PermissionDenied false.
    if (why == OpenError::kPermissionDenied && lastFound_.path == path &&
        lastFound_.vendorId == vendorId && lastFound_.productId == productId) {
      permissionDenied_ = true;
      deniedPath_ = path;
    }
    return -1;
  }
  uint16_t vid = 0;
  uint16_t pid = 0;
  // The ids are checked again on the opened handle; a mismatch or a failed query closes it, so no
  // handle is left open.
  if (!transport_.GetAttributes(handle, &vid, &pid) || vid != vendorId || pid != productId) {
    transport_.Close(handle);
    return -1;
  }
  return handle;
}

void CHIDDevice::StartScan() {
  permissionDenied_ = false;
  deniedPath_.clear();
}

int CHIDDevice::CountDevices(uint16_t vendorId, uint16_t productId) {
  StartScan();
  int count = 0;
  std::string path;
  for (unsigned position = 0; FindDevicePath(position, &path) != 0; ++position) {
    HidHandle handle = OpenCandidate(path, vendorId, productId);
    if (handle == -1) continue;
    ++count;
    transport_.Close(handle);
  }
  return count;
}

uint8_t CHIDDevice::Open(int which, uint16_t vendorId, uint16_t productId, uint16_t bufferCount) {
  if (Opened == 1) return kAlreadyOpen;
  StartScan();
  int match = 0;
  std::string path;
  for (unsigned position = 0; FindDevicePath(position, &path) != 0; ++position) {
    HidHandle handle = OpenCandidate(path, vendorId, productId);
    if (handle == -1) continue;
    // which counts only the interfaces that opened with matching ids: with which 1 and three
    // matches, the second is adopted and the other two are closed; a negative or too large which
    // adopts none and gives kNoDevice.
    const bool keep = match == which;
    if (keep) Adopt(handle, bufferCount);
    ++match;
    if (!keep) transport_.Close(handle);
  }
  return Opened == 1 ? kOk : kNoDevice;
}

uint8_t CHIDDevice::OpenPath(const std::string& path, uint16_t vendorId, uint16_t productId,
                             uint16_t bufferCount) {
  if (Opened == 1) return kAlreadyOpen;
  StartScan();
  std::string found;
  for (unsigned position = 0; FindDevicePath(position, &found) != 0; ++position) {
    if (found != path) continue;
    const HidHandle handle = OpenCandidate(found, vendorId, productId);
    // A listed path that fails to open or has other ids ends the search with kNoDevice; later
    // positions are not tried.
    if (handle == -1) break;
    Adopt(handle, bufferCount);
    return kOk;
  }
  return kNoDevice;
}

ControllerIdentity CHIDDevice::OpenedIdentity() {
  if (opened_.path.empty()) return {};
  return IdentityOf(transport_, opened_);
}

void CHIDDevice::Adopt(HidHandle handle, uint16_t bufferCount) {
  opened_ = lastFound_;
  Opened = 1;
  Handle = handle;
  const ReportLengths lengths = transport_.GetReportLengths(handle);
  // A length of 0 from the transport keeps the previous value, which is 0 after Reset.
  if (lengths.input != 0) InputReportLength = lengths.input;
  if (lengths.output != 0) OutputReportLength = lengths.output;
  if (lengths.feature != 0) FeatureReportLength = lengths.feature;
  // The larger of a previous and a requested count is kept only when both are non-zero; otherwise
  // the transport's count is taken, and Reset leaves the field 0.
  if (InputBufferCount != 0 && bufferCount != 0) {
    InputBufferCount = std::max(InputBufferCount, bufferCount);
  } else {
    InputBufferCount = transport_.GetInputBufferCount(handle);
  }
}

uint8_t CHIDDevice::Close() {
  if (Opened == 0) return kNotOpen;
  if (ValidHandle(Handle)) {
    transport_.Close(Handle);
    Reset();
    return kOk;
  }
  // A set Opened flag with no valid handle is still cleared, but the result is kNoHandle.
  Reset();
  return kNoHandle;
}

HoldResult CHIDDevice::TryHold() {
  if (IsOpen() == 0) return HoldResult::kFailed;
  return transport_.TryHold(Handle);
}

int CHIDDevice::IsOpen() {
  if (Opened == 1 && ValidHandle(Handle)) return 1;
  // A flag without a valid handle is cleared here, so later calls see the device closed.
  if (Opened == 1) Reset();
  return 0;
}

uint8_t CHIDDevice::WriteReport(const uint8_t* buffer, int length) {
  if (IsOpen() == 0) return kNotOpen;
  if (buffer == nullptr || length <= 0) return kBadArgument;
  if (observer_) observer_(ReportDirection::kOut, buffer, static_cast<size_t>(length));
  return transport_.SetOutputReport(Handle, buffer, static_cast<size_t>(length)) ? kOk
                                                                                 : kTransferFailed;
}

uint8_t CHIDDevice::ReadReport(uint8_t* buffer, unsigned capacity, size_t* received) {
  if (received != nullptr) *received = 0;
  // The wanted id is read before the buffer is cleared and put back after, so the transport finds
  // it in buffer[0]; buffer therefore needs at least one byte even when the call is refused.
  const uint8_t reportId = buffer[0];
  // Capacity is measured against the output report length that ReportLength returns; a smaller
  // buffer is refused before anything is written to it.
  if (capacity < ReportLength()) return kBufferTooSmall;
  std::memset(buffer, 0, capacity);
  buffer[0] = reportId;
  if (IsOpen() == 0) return kNotOpen;
  const size_t length = ReportLength();
  // Only ReportLength bytes are requested even when capacity is larger, so the bytes past them
  // stay zero.
  const int got = transport_.GetInputReport(Handle, buffer, length);
  if (got < 0 || static_cast<size_t>(got) > length) {
    // Whatever the transport left behind is not a report: callers rely on a cleared buffer.
    std::memset(buffer, 0, capacity);
    buffer[0] = reportId;
    return kTransferFailed;
  }
  if (received != nullptr) *received = static_cast<size_t>(got);
  if (observer_) observer_(ReportDirection::kIn, buffer, static_cast<size_t>(got));
  return kOk;
}

}  // namespace touch
