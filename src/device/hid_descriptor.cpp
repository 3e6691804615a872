#include "device/hid_descriptor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace touch {
namespace {

// Item prefix byte: bits 0-1 data size code (3 means 4 bytes), bits 2-3 type, bits 4-7 tag.
enum class ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

enum MainTag : uint8_t {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC,
};

enum GlobalTag : uint8_t {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
};

enum LocalTag : uint8_t {
  kUsage = 0x0,
  kUsageMinimum = 0x1,
};

constexpr uint8_t kLongItemPrefix = 0xFE;

// Real devices use one or two levels; anything deeper is a broken or hostile descriptor.
constexpr size_t kMaxPushDepth = 16;

// Lengths are reported as 16-bit byte counts, the id byte included.
constexpr uint64_t kMaxReportBits = uint64_t{0xFFFF} * 8;

struct Item {
  ItemType type = ItemType::kMain;
  uint8_t tag = 0;
  uint8_t size = 0;  // data bytes: 0, 1, 2 or 4
  uint32_t value = 0;
};

struct GlobalState {
  uint16_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;  // 0 = the unnamed report
};

// Only what a collection needs from the local items: its first usage.
struct LocalState {
  bool hasUsage = false;
  bool pageGiven = false;  // a 4-byte usage names its own page
  uint16_t page = 0;
  uint16_t usage = 0;
};

enum Kind : size_t { kIn = 0, kOut = 1, kFeat = 2, kKinds = 3 };

struct ReportBits {
  uint8_t id = 0;
  std::array<uint64_t, kKinds> bits{};
  std::array<bool, kKinds> present{};
};

struct OpenCollection {
  TopLevelCollection tlc;
  std::vector<ReportBits> reports;
};

// Reads the item at pos and moves pos past it; nullopt when the item runs past the end.
// Long items carry no report layout, so they come back as a reserved item to be ignored.
std::optional<Item> ReadItem(std::span<const uint8_t> d, size_t& pos) {
  const uint8_t prefix = d[pos];
  if (prefix == kLongItemPrefix) {
    // @0 0xFE, @1 data size, @2 long item tag, @3.. data
    if (d.size() - pos < 3) return std::nullopt;
    const size_t dataSize = d[pos + 1];
    if (d.size() - pos - 3 < dataSize) return std::nullopt;
    pos += 3 + dataSize;
    return Item{.type = ItemType::kReserved, .tag = 0xF, .size = 0, .value = 0};
  }
  static constexpr std::array<uint8_t, 4> kSizes = {0, 1, 2, 4};
  Item item{.type = static_cast<ItemType>((prefix >> 2) & 0x3),
            .tag = static_cast<uint8_t>(prefix >> 4),
            .size = kSizes[prefix & 0x3],
            .value = 0};
  if (d.size() - pos - 1 < item.size) return std::nullopt;
  for (size_t i = 0; i < item.size; ++i) {
    item.value |= static_cast<uint32_t>(d[pos + 1 + i]) << (8 * i);
  }
  pos += 1 + item.size;
  return item;
}

uint16_t LengthOf(const std::vector<ReportBits>& reports, Kind kind) {
  uint64_t longest = 0;
  for (const ReportBits& r : reports) {
    // Windows counts the id byte also when the descriptor names no ids.
    if (r.present[kind]) longest = std::max(longest, (8 + r.bits[kind] + 7) / 8);
  }
  return static_cast<uint16_t>(longest);
}

class Parser {
 public:
  explicit Parser(std::span<const uint8_t> d) : d_(d) {}

  // False on any malformed item; the caller then drops everything.
  bool Run() {
    size_t pos = 0;
    while (pos < d_.size()) {
      const std::optional<Item> item = ReadItem(d_, pos);
      if (!item) return false;
      bool ok = true;
      switch (item->type) {
        case ItemType::kMain:
          ok = Main(*item);
          break;
        case ItemType::kGlobal:
          ok = Global(*item);
          break;
        case ItemType::kLocal:
          Local(*item);
          break;
        case ItemType::kReserved:
          break;
      }
      if (!ok) return false;
    }
    return depth_ == 0;
  }

  std::vector<TopLevelCollection> Take() { return std::move(done_); }

 private:
  bool Main(const Item& item) {
    bool ok = true;
    switch (item.tag) {
      case kInput:
        ok = AddField(kIn);
        break;
      case kOutput:
        ok = AddField(kOut);
        break;
      case kFeature:
        ok = AddField(kFeat);
        break;
      case kCollection:
        if (depth_ == 0) StartCollection();
        ++depth_;
        break;
      case kEndCollection:
        if (depth_ == 0) return false;
        if (--depth_ == 0) FinishCollection();
        break;
      default:
        break;  // unknown main tags (trailing zero padding among them) carry nothing
    }
    local_ = {};  // every main item consumes the local items before it
    return ok;
  }

  bool Global(const Item& item) {
    switch (item.tag) {
      case kUsagePage:
        global_.usagePage = static_cast<uint16_t>(item.value);
        break;
      case kReportSize:
        global_.reportSize = item.value;
        break;
      case kReportCount:
        global_.reportCount = item.value;
        break;
      case kReportId:
        if (item.value == 0 || item.value > 0xFF) return false;
        global_.reportId = static_cast<uint8_t>(item.value);
        break;
      case kPush:
        if (stack_.size() >= kMaxPushDepth) return false;
        stack_.push_back(global_);
        break;
      case kPop:
        if (stack_.empty()) return false;
        global_ = stack_.back();
        stack_.pop_back();
        break;
      default:
        break;  // logical/physical ranges and units do not change a report's size
    }
    return true;
  }

  void Local(const Item& item) {
    if (local_.hasUsage || (item.tag != kUsage && item.tag != kUsageMinimum)) return;
    local_.hasUsage = true;
    local_.usage = static_cast<uint16_t>(item.value & 0xFFFF);
    if (item.size == 4) {
      local_.pageGiven = true;
      local_.page = static_cast<uint16_t>(item.value >> 16);
    }
  }

  void StartCollection() {
    open_ = OpenCollection{};
    open_.tlc.usagePage = local_.pageGiven ? local_.page : global_.usagePage;
    open_.tlc.usage = local_.hasUsage ? local_.usage : 0;
  }

  void FinishCollection() {
    open_.tlc.lengths = ReportLengths{.input = LengthOf(open_.reports, kIn),
                                      .output = LengthOf(open_.reports, kOut),
                                      .feature = LengthOf(open_.reports, kFeat)};
    done_.push_back(std::move(open_.tlc));
    open_ = {};
  }

  bool AddField(Kind kind) {
    // A field outside every collection (padding after the last End Collection, say) belongs to
    // no collection's reports; the kernel takes the descriptor all the same, and so do we.
    if (depth_ == 0) return true;
    const uint8_t id = global_.reportId;
    auto it = std::find_if(open_.reports.begin(), open_.reports.end(),
                           [id](const ReportBits& r) { return r.id == id; });
    if (it == open_.reports.end()) {
      open_.reports.push_back(ReportBits{.id = id});
      it = open_.reports.end() - 1;
      if (id != 0) open_.tlc.reportIds.push_back(id);
    }
    // Both factors are below 2^32, so the product fits; the running sum is kept below
    // kMaxReportBits, so it cannot wrap either.
    const uint64_t fieldBits = uint64_t{global_.reportSize} * global_.reportCount;
    if (fieldBits > kMaxReportBits || it->bits[kind] + fieldBits + 8 > kMaxReportBits) {
      return false;
    }
    it->bits[kind] += fieldBits;
    it->present[kind] = true;
    return true;
  }

  std::span<const uint8_t> d_;
  GlobalState global_;
  LocalState local_;
  std::vector<GlobalState> stack_;
  size_t depth_ = 0;
  OpenCollection open_;
  std::vector<TopLevelCollection> done_;
};

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
  return buf;
}

std::string Hex2(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

std::vector<TopLevelCollection> ParseReportDescriptor(std::span<const uint8_t> descriptor) {
  Parser parser(descriptor);
  if (!parser.Run()) return {};
  return parser.Take();
}

std::string DescribeCollections(const std::vector<TopLevelCollection>& collections) {
  std::string out;
  if (collections.empty()) return "no top-level collection (empty or malformed descriptor)\n";
  for (size_t i = 0; i < collections.size(); ++i) {
    const TopLevelCollection& c = collections[i];
    out += "collection " + std::to_string(i + 1) + ": usage page " + Hex4(c.usagePage) +
           ", usage " + Hex4(c.usage) + ", report ids ";
    if (c.reportIds.empty()) out += "none";
    for (size_t k = 0; k < c.reportIds.size(); ++k) {
      if (k != 0) out += ' ';
      out += Hex2(c.reportIds[k]);
    }
    out += ", input " + std::to_string(c.lengths.input) + ", output " +
           std::to_string(c.lengths.output) + ", feature " + std::to_string(c.lengths.feature) +
           "\n";
  }
  return out;
}

}  // namespace touch
