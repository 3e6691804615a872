/*
 * Derives message text from kKnownControllers: the distinct vendor ids in table order, the product
 * ids as a range or a list, and one controller's ids as "vendor:product", all in decimal. Listed
 * joins the items with commas and puts the given conjunction before the last one.
 */
#include "device/known_controllers.h"

#include <set>

namespace touch {
namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items, std::string_view conjunction) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // Each item but the first gets ", ", except the last, which gets the conjunction; one item
    // gives just itself, none gives "".
    if (i > 0) text += i + 1 == items.size() ? " " + std::string(conjunction) + " " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::vector<uint16_t> KnownVendorIds() {
  std::vector<uint16_t> vendors;
  for (const KnownController& controller : kKnownControllers) {
    // A linear search keeps the vendors in first-seen table order without duplicates.
    if (std::ranges::find(vendors, controller.vendorId) == vendors.end()) {
      vendors.push_back(controller.vendorId);
    }
  }
  return vendors;
}

std::string KnownVendorsText(std::string_view conjunction) {
  const std::vector<uint16_t> vendors = KnownVendorIds();
  std::vector<std::string> items;
  items.reserve(vendors.size());
  for (const uint16_t vendor : vendors) items.push_back(std::to_string(vendor));
  return Listed(items, conjunction);
}

std::string KnownProductsText() {
  std::set<uint16_t> products;
  for (const KnownController& controller : kKnownControllers) products.insert(controller.productId);
  // The set holds distinct products sorted, so a range is used only for more than two values with
  // no gaps: {3,4,5} gives "3 to 5", while {3,4} gives "3 and 4".
  const bool consecutive = products.size() > 2 && *products.rbegin() - *products.begin() + 1 ==
                                                      static_cast<int>(products.size());
  if (consecutive) {
    return std::to_string(*products.begin()) + " to " + std::to_string(*products.rbegin());
  }
  std::vector<std::string> items;
  items.reserve(products.size());
  for (const uint16_t product : products) items.push_back(std::to_string(product));
  return Listed(items, "and");
}

std::string IdsText(const KnownController& controller) {
  return std::to_string(controller.vendorId) + ":" + std::to_string(controller.productId);
}

}  // namespace touch
