#include "bridge/spreadsheet_key.h"

namespace zerdan::bridge {

namespace {
// Until the office link is built, every press fails as it does where no office is installed.
class NoOffice final : public SpreadsheetKey {
 public:
  std::optional<Number> Press(QWidget*) override { return std::nullopt; }
};
}  // namespace

std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey() { return std::make_unique<NoOffice>(); }

}  // namespace zerdan::bridge
