// What the tiler runs of this folder wrote: every tile file imports through
// the case builder's body import, holds the solid of thickness x the
// window's area of the drawing (areas computed by the drawing writer's
// script), at the layer's height; the same job on 2, 3 and 5 processes
// writes the same solids; refused jobs leave no tile.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Modeller_Import.h"
#include "Modeller_Query.h"

namespace fs = std::filesystem;

namespace {

const std::string kJobs = DXFTILER_TEST_JOBS;

QJsonObject expected() {
  QFile f(QString::fromStdString(kJobs + "/expected.json"));
  if (!f.open(QIODevice::ReadOnly)) return QJsonObject();
  return QJsonDocument::fromJson(f.readAll()).object();
}

struct Tile {
  bool present = false;
  double volume = 0.0;
  Modeller::Box3 box;
  double millimetresPerUnit = 0.0;
};

Tile readTile(const std::string& path) {
  Tile t;
  std::ifstream in(path);
  if (!in) return t;
  std::stringstream text;
  text << in.rdbuf();
  Modeller::Body body;
  const Modeller::Outcome read = Modeller::readBody(text.str(), body, t.millimetresPerUnit);
  EXPECT_TRUE(read.ok()) << path << ": " << read.message();
  if (!read.ok()) return t;
  t.present = true;
  EXPECT_TRUE(Modeller::volumeOf(body, t.volume).ok()) << path;
  EXPECT_TRUE(Modeller::tightBox(body, t.box).ok()) << path;
  return t;
}

std::string stem(const std::string& drawing) { return drawing.substr(0, drawing.find('.')); }

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

}  // namespace

TEST(TilerOutput, EveryTileHoldsThicknessTimesTheClippedArea) {
  const QJsonObject all = expected();
  ASSERT_FALSE(all.isEmpty()) << "no " << kJobs << "/expected.json";
  for (const char* run : {"run_np2", "run_abut", "duplicates", "junctions"}) {
    const QJsonObject jobs = all.value(run).toObject();
    ASSERT_FALSE(jobs.isEmpty()) << run;
    for (const QString& drawing : jobs.keys()) {
      const QJsonObject job = jobs.value(drawing).toObject();
      const double t = job.value("thickness").toDouble(), z = job.value("z").toDouble();
      const QJsonObject tiles = job.value("tiles").toObject();
      double sum = 0.0;
      for (const QString& ij : tiles.keys()) {
        const double area = tiles.value(ij).toDouble();
        const std::string file = kJobs + "/" + run + "/" + stem(drawing.toStdString()) + "_" + ij.toStdString() + ".step";
        SCOPED_TRACE(file);
        if (area == 0.0) {
          // Nothing of the layer in the window: no solid, no file.
          EXPECT_FALSE(fs::exists(file));
          continue;
        }
        const Tile tile = readTile(file);
        ASSERT_TRUE(tile.present);
        EXPECT_EQ(tile.millimetresPerUnit, 1.0);
        EXPECT_LT(relative(tile.volume, t * area), 1e-6) << tile.volume << " vs " << t * area;
        // The layer's solid stands on its z offset.
        EXPECT_NEAR(tile.box.low.z, z, 1e-6);
        EXPECT_NEAR(tile.box.high.z, z + t, 1e-6);
        sum += tile.volume / t;
      }
      if (std::string(run) == "run_abut") {
        // Abutting windows: the tiles add up to the drawing inside the grid.
        EXPECT_LT(relative(sum, job.value("total").toDouble()), 1e-6) << drawing.toStdString();
      }
    }
  }
}

TEST(TilerOutput, MirroredCircleLandsAtItsPlace) {
  // Object centre (-30, 15) of extrusion (0, 0, -1): world (30, 15), and
  // the layer rises from its z offset like any other.
  const Tile tile = readTile(kJobs + "/run_np2/mirror_1-0.step");
  ASSERT_TRUE(tile.present);
  EXPECT_NEAR(tile.box.low.x, 29.0, 1e-6);
  EXPECT_NEAR(tile.box.high.x, 31.0, 1e-6);
  EXPECT_NEAR(tile.box.low.y, 14.0, 1e-6);
  EXPECT_NEAR(tile.box.high.y, 16.0, 1e-6);
  EXPECT_NEAR(tile.box.low.z, -0.5, 1e-6);
  EXPECT_NEAR(tile.box.high.z, -0.465, 1e-6);
}

TEST(TilerOutput, TwoThreeAndFiveProcessesWriteTheSameSolids) {
  std::map<std::string, Tile> reference;
  for (const auto& entry : fs::directory_iterator(kJobs + "/run_np2"))
    if (entry.path().extension() == ".step") reference[entry.path().filename().string()] = readTile(entry.path().string());
  ASSERT_EQ(reference.size(), 6u + 6u + 1u);
  for (const char* run : {"run_np3", "run_np5"}) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(kJobs + "/" + run)) {
      if (entry.path().extension() != ".step") continue;
      ++count;
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(std::string(run) + "/" + name);
      ASSERT_TRUE(reference.count(name));
      const Tile t = readTile(entry.path().string()), &r = reference[name];
      EXPECT_EQ(t.volume, r.volume);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.box.low[k], r.box.low[k]);
        EXPECT_EQ(t.box.high[k], r.box.high[k]);
      }
    }
    EXPECT_EQ(count, reference.size()) << run;
  }
}

TEST(TilerOutput, RefusedJobsLeaveNoTile) {
  for (const auto& entry : fs::directory_iterator(kJobs)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("refuse_", 0) != 0) continue;
    SCOPED_TRACE(name);
    int tiles = 0;
    for (const auto& f : fs::directory_iterator(entry.path())) {
      const std::string file = f.path().filename().string();
      EXPECT_EQ(file.find(".part"), std::string::npos) << file;
      if (f.path().extension() == ".step" && f.is_regular_file()) ++tiles;
    }
    if (name == "refuse_unwritable") {
      // The other five tiles of the job are written; the one that cannot be
      // is only reported.
      EXPECT_EQ(tiles, 5);
      EXPECT_TRUE(fs::is_directory(entry.path() / "copper_1-0.step"));
    } else {
      EXPECT_EQ(tiles, 0);
    }
  }
}
