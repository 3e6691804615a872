/*
 * Implements the real-device transport. Enumerate collects the hid_enumerate records, remembers
 * each node's ids, and turns the records into one listed path per top-level collection, using the
 * node's report descriptor read from sysfs. Open splits such a path back into node and collection
 * index, checks access and the TOUCH_FORBID_HARDWARE switch, opens the node with open(), and files
 * an OpenDevice under a fresh handle in open_. Every later call looks its handle up in open_ and
 * works on that descriptor or on the node's sysfs entry; the collection index matters only for
 * report lengths. Calling Enumerate before Open lets Open take the ids from the listing instead of
 * reading them from sysfs.
 */
#include "device/hidapi_transport.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "device/controller_hold.h"
#include "device/hidraw_output.h"

namespace touch {
namespace {

// Separates the node from the 1-based collection number in a listed path.
constexpr char kCollectionMark[] = "#col";

// hid_init and hid_exit are process-wide; keep them paired across transports.
int hidapiUsers = 0;

// Maps an errno from access() or open() to the reason Open reports: a missing node or directory
// counts as not found, and refused or read-only access counts as permission denied.
OpenError ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return OpenError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenError::kPermissionDenied;
    default:
      return OpenError::kOther;
  }
}

}  // namespace

// Only the last mark counts, and only when one to three digits follow it and nothing else.
// "/dev/hidraw3#col02" gives node "/dev/hidraw3" and collection 1, while "/dev/hidraw3#col0" or
// "#colx" stays whole as the node with collection 0.
CollectionPath SplitCollectionPath(const std::string& path) {
  const size_t mark = path.rfind(kCollectionMark);
  if (mark == std::string::npos) return {.node = path, .collection = 0};
  // sizeof counts the terminating NUL, hence the -1 to skip exactly the mark.
  const std::string digits = path.substr(mark + sizeof kCollectionMark - 1);
  if (digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return {.node = path, .collection = 0};
  }
  // The digits are all numeric and at most three, so stoul can neither throw nor overflow here.
  const size_t number = std::stoul(digits);
  if (number == 0) return {.node = path, .collection = 0};
  return {.node = path.substr(0, mark), .collection = number - 1};
}

std::string JoinCollectionPath(const std::string& node, size_t collection) {
  char suffix[16];
  // Prints 1-based with at least two digits: collection 1 gives "#col02" and collection 99 gives
  // "#col100", both of which SplitCollectionPath reads back.
  std::snprintf(suffix, sizeof suffix, "%s%02zu", kCollectionMark, collection + 1);
  return node + suffix;
}

std::vector<HidInterfaceInfo> ListCollections(
    const std::vector<HidapiEntry>& entries,
    const std::function<std::vector<TopLevelCollection>(const std::string& node)>& collectionsOf) {
  // hidapi repeats a node once per usage pair, so each node's descriptor is read and parsed only
  // on its first record.
  std::map<std::string, std::vector<TopLevelCollection>> collections;  // per node, read once
  std::map<std::pair<std::string, uint32_t>, size_t> pairsSeen;        // (node, page:usage) -> n
  std::set<std::pair<std::string, size_t>> listed;                     // (node, collection)
  std::vector<HidInterfaceInfo> out;

  for (const HidapiEntry& e : entries) {
    if (e.path.empty()) continue;
    auto known = collections.find(e.path);
    if (known == collections.end())
      known = collections.emplace(e.path, collectionsOf(e.path)).first;
    const std::vector<TopLevelCollection>& tlcs = known->second;

    // Packs page and usage into one key: page 1 with usage 2 gives 0x00010002.
    const uint32_t pair = (uint32_t{e.usagePage} << 16) | e.usage;
    // nth counts earlier records of this node with the same pair, so the second such record
    // matches the second collection carrying that pair.
    const size_t nth = pairsSeen[{e.path, pair}]++;
    // When no collection matches, or the descriptor was unreadable and tlcs is empty, the record
    // falls to the first collection.
    size_t index = 0;
    for (size_t i = 0, seen = 0; i < tlcs.size(); ++i) {
      if (tlcs[i].usagePage == e.usagePage && tlcs[i].usage == e.usage && seen++ == nth) {
        index = i;
        break;
      }
    }
    // A record landing on an already listed collection, such as a second unmatched record falling
    // to index 0, is dropped.
    if (!listed.insert({e.path, index}).second) continue;
    // A node with one collection, or none parsed, keeps its bare path, so it opens exactly as
    // listed.
    out.push_back(HidInterfaceInfo{
        .path = tlcs.size() > 1 ? JoinCollectionPath(e.path, index) : e.path,
        .vendorId = e.vendorId,
        .productId = e.productId,
        .serial = e.serial,
    });
  }
  return out;
}

namespace {

// hidapi's wide serial string as printable ASCII: it names a unit on a command line and in
// file names, so anything else becomes '?'.
std::string SerialText(const wchar_t* serial) {
  std::string text;
  // Stops at the terminator, a null pointer or 64 characters; space, control and non-ASCII
  // characters become '?'.
  for (const wchar_t* c = serial; c != nullptr && *c != 0 && text.size() < 64; ++c) {
    text += *c > 0x20 && *c < 0x7F ? static_cast<char>(*c) : '?';
  }
  return text;
}

}  // namespace

OpenError CheckNodeAccess(const std::string& node) {
  if (::access(node.c_str(), R_OK | W_OK) == 0) return OpenError::kNone;
  return ErrorFromErrno(errno);
}

bool HardwareForbidden() {
  const char* value = std::getenv("TOUCH_FORBID_HARDWARE");
  // Unset, empty or "0" leaves hardware allowed; any other value, such as "1", forbids it.
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

HidapiTransport::HidapiTransport(std::filesystem::path sysfsRoot, std::filesystem::path quirksFile)
    : sysfsRoot_(std::move(sysfsRoot)), quirksFile_(std::move(quirksFile)) {
  // The first live transport starts hidapi and the last one destroyed shuts it down.
  if (hidapiUsers++ == 0) hid_init();
}

HidapiTransport::~HidapiTransport() {
  // Descriptors still open are closed here, so no handle of this transport outlives it.
  for (auto& [handle, dev] : open_) ::close(dev.fd);
  open_.clear();
  if (--hidapiUsers == 0) hid_exit();
}

std::vector<HidInterfaceInfo> HidapiTransport::Enumerate() {
  std::vector<HidapiEntry> entries;
  // Zero for both ids lists every HID device.
  hid_device_info* list = hid_enumerate(0, 0);
  for (const hid_device_info* d = list; d != nullptr; d = d->next) {
    if (d->path == nullptr) continue;
    entries.push_back(HidapiEntry{.path = d->path,
                                  .vendorId = d->vendor_id,
                                  .productId = d->product_id,
                                  .usagePage = d->usage_page,
                                  .usage = d->usage,
                                  .serial = SerialText(d->serial_number)});
  }
  hid_free_enumeration(list);

  // hidapi 0.13 cannot tell the ids of an open device, so remember them from here.
  enumeratedIds_.clear();
  // Rebuilt from scratch on each call, so a node that vanished loses its ids and Open falls back
  // to sysfs for them.
  for (const HidapiEntry& e : entries) {
    enumeratedIds_[e.path] = Ids{.vendorId = e.vendorId, .productId = e.productId};
  }
  return ListCollections(entries, [this](const std::string& node) {
    const auto descriptor = ReadSysfsReportDescriptor(sysfsRoot_, HidrawNodeName(node));
    // An unreadable descriptor gives no collections, and the node is then listed under its bare
    // path.
    return descriptor ? ParseReportDescriptor(*descriptor) : std::vector<TopLevelCollection>{};
  });
}

HidHandle HidapiTransport::Open(const std::string& path, OpenError* why) {
  OpenError ignored;
  // why may be null; the reason then goes to a local nobody reads.
  OpenError& reason = why != nullptr ? *why : ignored;
  const CollectionPath where = SplitCollectionPath(path);

  // Checked first so a missing udev rule reads as such, not as "no device".
  reason = CheckNodeAccess(where.node);
  if (reason != OpenError::kNone) return -1;

  // Comes after the access check so a missing permission still reports as such while hardware is
  // forbidden.
  if (HardwareForbidden()) {
    std::fprintf(stderr, "TOUCH_FORBID_HARDWARE is set: %s was not opened\n", where.node.c_str());
    reason = OpenError::kOther;
    return -1;
  }
  // The node itself, not through hidapi: hidapi 0.13 has no call for a SET_REPORT output
  // report, and the ioctls for both directions need nothing else.
  const int fd = ::open(where.node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    reason = ErrorFromErrno(errno);
    return -1;
  }

  OpenDevice opened{.fd = fd, .node = where.node, .collection = where.collection};
  // Ids from the last Enumerate win; otherwise sysfs is read, and if that fails idsKnown stays
  // false and GetAttributes returns false.
  if (auto it = enumeratedIds_.find(where.node); it != enumeratedIds_.end()) {
    opened.idsKnown = true;
    opened.vendorId = it->second.vendorId;
    opened.productId = it->second.productId;
  } else {
    opened.idsKnown = ReadSysfsHidIds(sysfsRoot_, HidrawNodeName(where.node), &opened.vendorId,
                                      &opened.productId);
  }
  // Handles count up from 1 and are never reused within one transport.
  const HidHandle handle = nextHandle_++;
  open_.emplace(handle, std::move(opened));
  reason = OpenError::kNone;
  return handle;
}

void HidapiTransport::Close(HidHandle handle) {
  auto it = open_.find(handle);
  // An unknown or already closed handle is ignored, so closing twice does nothing.
  if (it == open_.end()) return;
  ::close(it->second.fd);
  open_.erase(it);
}

HidapiTransport::OpenDevice* HidapiTransport::Find(HidHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

bool HidapiTransport::GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) {
  const OpenDevice* dev = Find(handle);
  if (dev == nullptr || !dev->idsKnown) return false;
  *vendorId = dev->vendorId;
  *productId = dev->productId;
  return true;
}

ReportLengths HidapiTransport::GetReportLengths(HidHandle handle) {
  const OpenDevice* dev = Find(handle);
  if (dev == nullptr) return {};
  // Lengths are per collection, so two listed paths of one node can report different lengths.
  return ReadSysfsReportLengths(sysfsRoot_, HidrawNodeName(dev->node), dev->collection);
}

DeviceDescription HidapiTransport::Describe(const std::string& path) {
  // Works on a listed path without opening it; the collection suffix is dropped because port and
  // descriptor belong to the node.
  const std::string node = HidrawNodeName(SplitCollectionPath(path).node);
  DeviceDescription description;
  description.usbPort = ReadSysfsUsbPort(sysfsRoot_, node);
  if (auto descriptor = ReadSysfsReportDescriptor(sysfsRoot_, node)) {
    description.descriptor = std::move(*descriptor);
  }
  return description;
}

uint16_t HidapiTransport::GetInputBufferCount(HidHandle /*handle*/) {
  return 0;  // hidraw keeps no input-report ring that could be sized
}

bool HidapiTransport::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  OpenDevice* dev = Find(handle);
  if (dev == nullptr) return false;
  return SendOutputReport(dev->fd, data, length);
}

HoldResult HidapiTransport::TryHold(HidHandle handle) {
  const OpenDevice* dev = Find(handle);
  // An unknown handle gives kFailed, never kBusy.
  if (dev == nullptr) return HoldResult::kFailed;
  return HoldDescriptor(dev->fd);
}

std::optional<OutputPath> HidapiTransport::OutputPathOf(const HidInterfaceInfo& info) {
  // Uses the listed ids rather than an open handle, so the path can be asked for before opening.
  return FindOutputPath(sysfsRoot_, HidrawNodeName(SplitCollectionPath(info.path).node),
                        info.vendorId, info.productId, quirksFile_);
}

int HidapiTransport::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  OpenDevice* dev = Find(handle);
  if (dev == nullptr) return -1;
  // The qualified name reaches the free function on the descriptor, with the real ioctl, rather
  // than this member.
  return touch::GetInputReport(dev->fd, data, length);
}

}  // namespace touch
