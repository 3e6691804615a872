// The systemd journal behind StationJournal: one structured entry per unit.
#include <sys/uio.h>

#include "ops/station_log.h"

#ifdef TOUCH_HAVE_JOURNAL
#include <systemd/sd-journal.h>
#endif

namespace touch {
namespace {

class SystemdJournal final : public StationJournal {
 public:
  void Send(const std::vector<std::string>& fields) override {
#ifdef TOUCH_HAVE_JOURNAL
    std::vector<iovec> parts;
    parts.reserve(fields.size());
    for (const std::string& field : fields) {
      parts.push_back(iovec{.iov_base = const_cast<char*>(field.data()), .iov_len = field.size()});
    }
    // A journal that is not running loses the entry; the log keeps it all the same.
    (void)sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
#else
    (void)fields;
#endif
  }
};

}  // namespace

std::unique_ptr<StationJournal> SystemJournal() { return std::make_unique<SystemdJournal>(); }

}  // namespace touch
