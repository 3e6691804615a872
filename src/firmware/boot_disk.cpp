#include "firmware/boot_disk.h"

#include <blkid.h>
#include <libmount.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#ifdef TOUCH_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace touch {

namespace fs = std::filesystem;

// The volume label's first 11 characters decide; whatever follows them does not.
bool IsBootLoaderLabel(std::string_view label) {
  return label.substr(0, kBootLoaderLabel.size()) == kBootLoaderLabel;
}

Error MountError(const Volume& disk, ErrorDetail why, int osError, std::string said) {
  Error error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = why};
  error.subject = disk.device;
  error.osError = osError;
  if (!said.empty()) error.names.push_back(std::move(said));
  return error;
}

namespace {

// udev names /dev/disk/by-label links with \xNN for anything unsafe (a blank is \x20).
std::string UnescapeHex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? path : real.string();
}

// The label straight from the superblock; needs read access to the device (root, or a
// removable disk the seat's user owns).
std::string ProbeLabel(const std::string& device) {
  blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
  if (probe == nullptr) return {};
  std::string label;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
  if (blkid_do_safeprobe(probe) == 0) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value != nullptr)
      label = value;
  }
  blkid_free_probe(probe);
  return label;
}

// Labels udev has seen, by canonical device path; readable by everyone.
std::map<std::string, std::string> LabelsByDevice(const std::string& byLabelDir) {
  std::map<std::string, std::string> labels;
  std::error_code ec;
  for (fs::directory_iterator it(byLabelDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path real = fs::canonical(it->path(), ec);
    if (ec) {
      ec.clear();
      continue;
    }
    labels[real.string()] = UnescapeHex(it->path().filename().string());
  }
  return labels;
}

// The system's blkid cache, for devices neither the probe nor udev could name. Looked up
// without probing, so the cache file is never rewritten on our account.
std::string CachedLabel(const std::string& device) {
  blkid_cache cache = nullptr;
  if (blkid_get_cache(&cache, nullptr) != 0) return {};
  std::string label;
  if (blkid_dev dev = blkid_get_dev(cache, device.c_str(), BLKID_DEV_FIND)) {
    blkid_tag_iterate tags = blkid_tag_iterate_begin(dev);
    const char* type = nullptr;
    const char* value = nullptr;
    while (tags != nullptr && blkid_tag_next(tags, &type, &value) == 0) {
      if (std::strcmp(type, "LABEL") == 0) label = value;
    }
    blkid_tag_iterate_end(tags);
  }
  blkid_put_cache(cache);
  return label;
}

std::string LabelOf(const std::string& device, const std::map<std::string, std::string>& byLabel) {
  std::string label = ProbeLabel(device);
  if (!label.empty()) return label;
  if (const auto it = byLabel.find(Canonical(device)); it != byLabel.end()) return it->second;
  return CachedLabel(device);
}

#ifdef TOUCH_HAVE_SDBUS
// udisks2 names a block device's object by its kernel name, every byte outside
// [A-Za-z0-9_] written as _xx.
std::string UDisksObjectPath(const std::string& device) {
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  for (const unsigned char c : fs::path(Canonical(device)).filename().string()) {
    if (std::isalnum(c) || c == '_') {
      path += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", c);
      path += hex;
    }
  }
  return path;
}
#endif

}  // namespace

std::vector<Volume> ParseMountInfo(std::string_view text) {
  std::vector<Volume> volumes;
  // libmount reads the table (and undoes its octal escapes); it parses from a stream.
  std::string copy(text);
  FILE* stream = copy.empty() ? nullptr : ::fmemopen(copy.data(), copy.size(), "r");
  libmnt_table* table = mnt_new_table();
  if (stream == nullptr || table == nullptr) {
    if (stream != nullptr) std::fclose(stream);
    mnt_unref_table(table);
    return volumes;
  }
  // A line that is no mount is passed over; the rest of the table still counts.
  mnt_table_set_parser_errcb(table, [](libmnt_table*, const char*, int) { return 1; });
  // What was read before a failure still counts: those mounts exist.
  (void)mnt_table_parse_stream(table, stream, "mountinfo");
  std::fclose(stream);
  std::set<std::string> seen;
  libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
  libmnt_fs* mount = nullptr;
  while (it != nullptr && mnt_table_next_fs(table, it, &mount) == 0) {
    const char* source = mnt_fs_get_source(mount);
    const char* root = mnt_fs_get_root(mount);
    const char* target = mnt_fs_get_target(mount);
    if (source == nullptr || root == nullptr || target == nullptr) continue;
    // Only whole filesystems of block devices: a bind of a sub-directory is not the disk's root.
    if (!std::string_view(source).starts_with("/dev/") || std::string_view(root) != "/") continue;
    // A disk mounted in two places is still one disk: it is inspected (and written) once.
    if (!seen.insert(source).second) continue;
    volumes.push_back(Volume{.device = source, .mountPoint = target, .label = {}});
  }
  mnt_free_iter(it);
  mnt_unref_table(table);
  return volumes;
}

SystemBootDiskFinder::SystemBootDiskFinder(std::string mountInfoPath, std::string byLabelDir)
    : mountInfoPath_(std::move(mountInfoPath)), byLabelDir_(std::move(byLabelDir)) {}

std::vector<Volume> SystemBootDiskFinder::MountedVolumes() {
  std::ifstream in(mountInfoPath_);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Volume> volumes = ParseMountInfo(text.str());
  const auto byLabel = LabelsByDevice(byLabelDir_);
  for (Volume& volume : volumes) volume.label = LabelOf(volume.device, byLabel);
  return volumes;
}

std::vector<Volume> SystemBootDiskFinder::UnmountedBootDisks() {
  std::set<std::string> mounted;
  {
    std::ifstream in(mountInfoPath_);
    std::stringstream text;
    text << in.rdbuf();
    for (const Volume& volume : ParseMountInfo(text.str()))
      mounted.insert(Canonical(volume.device));
  }
  std::vector<Volume> disks;
  for (const auto& [device, label] : LabelsByDevice(byLabelDir_)) {
    if (IsBootLoaderLabel(label) && !mounted.contains(device))
      disks.push_back(Volume{.device = device, .mountPoint = {}, .label = label});
  }
  return disks;
}

std::optional<std::string> SystemBootDiskFinder::TryMount(const Volume& volume, Error* why) {
  ErrorDetail failure = ErrorDetail::kMountNoMountPoint;
  int osError = 0;
  std::string said;
  std::optional<std::string> mountPoint;
#ifdef TOUCH_HAVE_SDBUS
  sd_bus* bus = nullptr;
  sd_bus_error error{};  // the same as SD_BUS_ERROR_NULL, without the C99 compound literal
  sd_bus_message* reply = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    if (why) *why = MountError(volume, ErrorDetail::kMountNoSystemBus, -r);
    return std::nullopt;
  }
  // A desktop session may ask the user (polkit) as a file manager would.
  (void)sd_bus_set_allow_interactive_authorization(bus, 1);
  (void)sd_bus_set_method_call_timeout(bus, 30'000'000);
  r = sd_bus_call_method(bus, "org.freedesktop.UDisks2", UDisksObjectPath(volume.device).c_str(),
                         "org.freedesktop.UDisks2.Filesystem", "Mount", &error, &reply, "a{sv}", 0);
  if (r < 0 && sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) != 0) {
    // Only suggested by the packages: a minimal system may well be without it.
    failure = ErrorDetail::kMountNoUDisks;
  } else if (r < 0) {
    failure = ErrorDetail::kMountRefused;
    osError = -r;
    if (error.message != nullptr) said = error.message;
  } else {
    const char* path = nullptr;
    if (sd_bus_message_read(reply, "s", &path) >= 0 && path != nullptr) {
      mountPoint = path;
    }
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_unref(bus);
#else
  failure = ErrorDetail::kMountNoDBus;
#endif
  if (!mountPoint && why) *why = MountError(volume, failure, osError, said);
  return mountPoint;
}

}  // namespace touch
