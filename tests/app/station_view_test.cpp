// The station view over a simulated line: three units at once, two that pass and one whose
// Burn fails. The test waits for the view's own events (the verdicts arriving through the
// queued signals), never for a fixed time; the units' pauses take no time.
#include "app/station_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "app/contrast.h"
#include "device/link.h"
#include "device/sim/sim_line.h"
#include "device/sim/simulated_controller.h"
#include "ops/simulated_time.h"

namespace touch::test {
namespace {

using sim::LineFault;

// A line of three units attached at once and the station's request over it.
class StationLine {
 public:
  StationLine()
      : line_(sim::LineScript{.units = {{.serial = "A1"},
                                        {.serial = "B2"},
                                        {.serial = "BURN", .fault = LineFault::kBurnFails}}}) {
    const auto factory = sim::SimulatedController::FactoryImage();
    std::copy_n(factory.begin() + 0x7000, request_.golden.size(), request_.golden.begin());
    request_.golden[10] = 0x21;  // a tuning value the factory does not hold
    request_.station = "line-1";
    request_.vendorId = static_cast<uint16_t>(kDefaultVendorId);
    request_.productId = static_cast<uint16_t>(kDefaultProductId);
    request_.backupFolder = dir_.filePath("backups").toStdString();
  }
  std::unique_ptr<StationView> View() {
    return std::make_unique<StationView>(request_,
                                         StationPlatform{.transport = line_,
                                                         .events = line_.events(),
                                                         .clock = time_,
                                                         .waiter = time_,
                                                         .finder = {},
                                                         .journal = nullptr},
                                         dir_.filePath("units.jsonl").toStdString());
  }

 private:
  QTemporaryDir dir_;
  SimulatedTime time_;
  sim::SimulatedLine line_;
  StationRequest request_;
};

QString TextOf(const QWidget* tile, const char* label) {
  return tile->findChild<QLabel*>(label)->text();
}

bool AwaitVerdicts(const StationView& view, size_t n) {
  // Generous, as a busy machine needs; it ends as soon as the verdicts are in.
  return QTest::qWaitFor([&] { return view.units() >= n; }, 60000);
}

TEST(StationViewTest, EachUnitsTileEndsInItsVerdictAndEscAsksBeforeTheStationStops) {
  StationLine line;
  std::unique_ptr<StationView> view = line.View();
  std::vector<bool> answers = {false, true};
  size_t asked = 0;
  view->SetAskLeave([&] { return answers.at(asked++); });
  bool finished = false;
  QObject::connect(view.get(), &StationView::finished, [&] { finished = true; });
  view->show();
  view->Start();
  ASSERT_TRUE(AwaitVerdicts(*view, 3));

  EXPECT_EQ(view->findChild<QLabel*>("StationCounts")->text(), "Units: 3    PASS: 2    FAIL: 1");
  // The tiles stay in the order the units were plugged in, whichever ended first.
  QStringList names;
  for (const QWidget* tile : view->Tiles()) names << TextOf(tile, "StationTileName");
  EXPECT_EQ(names, (QStringList{"port sim-1, serial A1", "port sim-2, serial B2",
                                "port sim-3, serial BURN"}));
  struct Expected {
    const char* key;
    TileState state;
    const char* verdict;
    const char* reason;
  };
  for (const Expected& e :
       {Expected{"serial:A1", TileState::kPass, "PASS", ""},
        Expected{"serial:B2", TileState::kPass, "PASS", ""},
        Expected{"serial:BURN", TileState::kFail, "FAIL",
                 "Failed at Burn: a report did not go through; check the cable and the "
                 "fixture."}}) {
    SCOPED_TRACE(e.key);
    const QWidget* tile = view->Tile(e.key);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(view->StateOf(e.key), e.state);
    EXPECT_EQ(TextOf(tile, "StationTileVerdict"), e.verdict);
    EXPECT_EQ(TextOf(tile, "StationTileReason"), e.reason);
    EXPECT_TRUE(tile->accessibleName().contains(e.verdict)) << tile->accessibleName().toStdString();
    EXPECT_FALSE(tile->findChild<QWidget*>("StationTileProgress")->isVisible());
  }

  // Esc asks; "no" keeps the station running, "yes" stops it and the view closes once the
  // station has ended.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_EQ(asked, 1u);
  EXPECT_TRUE(view->running());
  EXPECT_TRUE(view->isVisible());
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_EQ(asked, 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->totals().units, 3u);
  EXPECT_EQ(view->totals().pass, 2u);
  EXPECT_EQ(view->totals().fail, 1u);
}

// The most frequent colour of an image's region.
QColor Dominant(const QImage& image, const QRect& region) {
  std::map<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  }
  const auto most = std::ranges::max_element(
      counts, [](const auto& a, const auto& b) { return a.second < b.second; });
  return QColor::fromRgb(most->first);
}

// The view's picture: each tile's region is mostly its verdict's colour, with the verdict's
// word on it, and white text reads on each colour. The picture is kept in the test's output
// folder.
TEST(StationViewTest, ThePictureShowsGreenPassAndRedFailTiles) {
  StationLine line;
  std::unique_ptr<StationView> view = line.View();
  view->resize(1280, 800);
  view->show();
  view->Start();
  ASSERT_TRUE(AwaitVerdicts(*view, 3));
  QApplication::processEvents();
  const QImage picture = view->grab().toImage();
  ASSERT_TRUE(QDir().mkpath(TOUCH_TEST_OUTPUT_DIR));
  EXPECT_TRUE(picture.save(QDir(TOUCH_TEST_OUTPUT_DIR).filePath("station-view.png")));

  for (const QWidget* tile : view->Tiles()) {
    const bool pass = TextOf(tile, "StationTileVerdict") == "PASS";
    SCOPED_TRACE(TextOf(tile, "StationTileName").toStdString());
    EXPECT_TRUE(tile->accessibleName().contains(pass ? "PASS" : "FAIL"));
    const QRect region(tile->mapTo(view.get(), QPoint(0, 0)), tile->size());
    const QColor dominant = Dominant(picture, region);
    const QColor expected = StationView::Background(pass ? TileState::kPass : TileState::kFail);
    EXPECT_EQ(dominant.name(), expected.name());
    EXPECT_EQ(pass, dominant.green() > dominant.red()) << "PASS green, FAIL red";
  }
  for (const TileState state : {TileState::kRunning, TileState::kPass, TileState::kFail}) {
    EXPECT_GE(ContrastRatio(Qt::white, StationView::Background(state)), kReadableContrast);
  }
}

}  // namespace
}  // namespace touch::test
