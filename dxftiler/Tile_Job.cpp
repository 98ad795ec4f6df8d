/*
 * Converts one tile in stages, most of which can end the job: the drawing is checked and read, the
 * layer looked up, the conversion run on the reader's thread, the bodies lifted, the result
 * written and renamed. The parsed drawing comes from a DrawingCache, which holds one at a time, or
 * from the reader itself, and both ways pass the same checks of file kind, read status and
 * content. tileFilesBeyondGrid takes apart the names that tileFileName builds, so the two must
 * change together.
 */
#include "Tile_Job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "CFDTDDXFReader.h"
#include "Modeller_Geometry.h"
#include "Modeller_Ops.h"
#include "Modeller_Regions.h"
#include "dxf/DXF_Creation.h"
#include "dxf/DXF_Reader.h"

namespace fs = std::filesystem;

// For example, "/a/plan.v2.dxf" with i 1 and j 2 gives "/a/plan_1-2.step". If the absolute path
// cannot be formed, the path is used as given.
std::string tileFileName(const std::string& dxfPath, int i, int j) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dxfPath), ec);
  if (ec) p = fs::path(dxfPath);
  p = p.lexically_normal();
  std::string base = p.filename().string();
  const std::string::size_type dot = base.find('.');
  if (dot != std::string::npos) base.erase(dot);
  return p.parent_path().string() + "/" + base + "_" + std::to_string(i) + "-" + std::to_string(j) + ".step";
}

std::vector<std::string> tileFilesBeyondGrid(const std::string& dxfPath, long long columns, long long rows) {
  const std::string first = tileFileName(dxfPath, 0, 0);
  const fs::path folder = fs::path(first).parent_path();
  const std::string name = fs::path(first).filename().string();
  // The name for tile 0, 0 less its known ending leaves the shared start: "plan_0-0.step" gives
  // "plan_".
  const std::string prefix = name.substr(0, name.size() - std::string("0-0.step").size());
  // A tile number as tileFileName writes it: decimal digits without a
  // leading zero, at most an int; -1 for anything else.
  auto tileNumber = [](const std::string& digits) -> long long {
    // Ten digits at most keep std::stoll within range; the limit of an int is tested after it.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0'))
      return -1;
    const long long v = std::stoll(digits);
    return v <= 2147483647LL ? v : -1;
  };
  std::vector<std::pair<std::pair<long long, long long>, std::string>> found;
  std::error_code ec;
  // An error ends the loop instead of throwing, so a folder that cannot be read yields an empty
  // list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The length test leaves at least one character between prefix and ending, which keeps the
    // substr below from running past the name.
    if (file.size() <= prefix.size() + 5 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 5, 5, ".step") != 0)
      continue;
    const std::string ij = file.substr(prefix.size(), file.size() - prefix.size() - 5);
    const std::string::size_type dash = ij.find('-');
    if (dash == std::string::npos) continue;
    // "3-12" gives column 3 and row 12, beyond a grid of 3 columns, whose last is 2. In "1-2-3"
    // the second part is "2-3", which is no number, so the file is skipped.
    const long long i = tileNumber(ij.substr(0, dash)), j = tileNumber(ij.substr(dash + 1));
    if (i < 0 || j < 0 || (i < columns && j < rows)) continue;
    std::error_code kindError;
    // The link itself is looked at, not its target, so a link to a folder is still listed.
    if (fs::is_directory(it->symlink_status(kindError))) continue;
    found.push_back({{i, j}, (folder / file).string()});
  }
  // The numbers are compared before the paths, so column 2 comes before column 10.
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (const auto& f : found) files.push_back(f.second);
  return files;
}

// Runs before the drawing is opened, because opening a FIFO for reading can block until something
// writes to it. Links are followed: one that leads to a regular file passes.
std::string fileKindProblem(const std::string& path, std::uintmax_t maxBytes) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return "";  // the open names it
  const char* kind = nullptr;
  switch (st.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::directory: kind = "a folder"; break;
    case fs::file_type::fifo: kind = "a FIFO"; break;
    case fs::file_type::socket: kind = "a socket"; break;
    case fs::file_type::block: kind = "a block device"; break;
    case fs::file_type::character: kind = "a character device"; break;
    default: kind = "not a file"; break;
  }
  if (kind) return path + " is " + kind + ", not a regular file";
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return "";
  if (size > maxBytes)
    return path + " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " allowed";
  return "";
}

namespace {

// Why a drawing that the reader has read cannot be used: an empty or
// truncated file, or values it could not use.
std::string drawingProblem(const DXF_CreationClass& store, const std::string& path) {
  if (!store.problems().empty()) {
    std::string m = "the drawing " + path + " cannot be used (" + std::to_string(store.problemCount()) +
                    (store.problemCount() == 1 ? " problem" : " problems") + "): ";
    for (size_t k = 0; k < store.problems().size(); ++k) m += (k ? "; " : "") + store.problems()[k];
    // The count can exceed the number of texts kept; the dots then show that more problems were
    // met than are listed.
    if (store.problemCount() > static_cast<int>(store.problems().size())) m += "; ...";
    return m;
  }
  if (store.lastLine() == 0) return "the drawing " + path + " is empty";
  if (!store.endMarkerSeen())
    return "the drawing " + path + " ends at line " + std::to_string(store.lastLine()) +
           " without the pair \"0 EOF\" that ends a complete drawing (the file is truncated)";
  return "";
}

// Meant for a read that returned false; a read that succeeds is judged by drawingProblem instead.
std::string readFailure(const DXF_CreationClass& store, const std::string& path) {
  switch (store.readStatus()) {
    case 1: return "cannot open the drawing " + path;
    case 2:
      return "the drawing " + path + " is of release " +
             (store.releaseName().empty() ? std::string("(unknown)") : store.releaseName()) +
             "; only AC1018 (ACAD2004) is read";
    case 3: return "the drawing " + path + " has group-code lines that are not numbers";
    default: return "the drawing " + path + " could not be read";
  }
}

}  // namespace

// A hit compares only the path text and leaves error untouched. A failed read is not remembered:
// store_ stays null, so the next call for that path tries again.
std::shared_ptr<DXF_CreationClass> DrawingCache::get(const std::string& path, std::string& error) {
  if (store_ && path == path_) return store_;
  // The cache lets go of the old drawing before the next is read, so it does not itself hold two
  // at once.
  store_.reset();
  const std::string kind = fileKindProblem(path, kMaxDrawingBytes);
  if (!kind.empty()) {
    error = "the drawing " + kind;
    return nullptr;
  }
  auto store = std::make_shared<DXF_CreationClass>();
  DXF_Reader reader;
  if (!reader.allocateValues()) {
    error = "no memory for the reader of " + path;
    return nullptr;
  }
  if (!reader.readFile(path, *store)) {
    error = readFailure(*store, path);
    return nullptr;
  }
  error = drawingProblem(*store, path);
  if (!error.empty()) return nullptr;
  path_ = path;
  store_ = store;
  return store_;
}

TileResult convertTile(const std::string& dxfPath, const std::string& layerName, int i, int j, double x0, double y0,
                       double width, double height, double thickness, double zOffset, DrawingCache* cache,
                       std::string* warning) {
  TileResult result;
  result.file = tileFileName(dxfPath, i, j);
  std::error_code ec;
  // A tile file of an earlier run stays until this job replaces it: a job
  // that is refused, or a tile that cannot be made, leaves it as it was
  // (and says so).
  auto earlierFile = [&]() {
    // Does not follow links, so a link whose target is gone still counts as an earlier file; a
    // folder does not.
    std::error_code statError;
    const fs::file_status st = fs::symlink_status(result.file, statError);
    return !statError && fs::exists(st) && !fs::is_directory(st);
  };
  auto fail = [&](const std::string& why) {
    result.ok = false;
    result.message = why;
    // Looked up at the moment of failure, so it tells what is on disk then.
    result.earlierKept = earlierFile();
    return result;
  };

  CFDTDDXFReader reader;
  if (cache) {
    std::string error;
    std::shared_ptr<DXF_CreationClass> store = cache->get(dxfPath, error);
    if (!store) return fail(error);
    reader.useDrawing(store);
  } else {
    const std::string kind = fileKindProblem(dxfPath, kMaxDrawingBytes);
    if (!kind.empty()) return fail("the drawing " + kind);
    if (!reader.readDxf(QString::fromLocal8Bit(dxfPath.c_str()))) return fail(readFailure(*reader.drawing(), dxfPath));
    const std::string problem = drawingProblem(*reader.drawing(), dxfPath);
    if (!problem.empty()) return fail(problem);
  }
  // An empty layer name skips this check. Otherwise up to ten distinct names are gathered for the
  // message, in sorted order, and the search stops at the first entity on the layer.
  if (!layerName.empty()) {
    bool found = false;
    std::set<std::string> others;
    for (const auto& e : reader.drawing()->entities()) {
      if (e->layer() == layerName) {
        found = true;
        break;
      }
      if (others.size() < 10) others.insert(e->layer());
    }
    if (!found) {
      std::string names;
      for (const std::string& n : others) names += (names.empty() ? "" : ", ") + quotedText(n);
      return fail("the drawing " + dxfPath + " has no entity on the layer " + quotedText(layerName) +
                  (names.empty() ? std::string(" (it has no entities)") : " (its entities lie on " + names + ")"));
    }
  }
  bool supported = true;
  const int unit = reader.unitIndex(&supported);
  if (!supported && warning)
    *warning = "the drawing " + dxfPath + " has the unit code $INSUNITS " +
               std::to_string(reader.drawing()->unitCode()) + ", which is not supported; it is read as millimetres";
  Modeller::StepFileInfo info;
  info.productName = "VEXO";
  // A factor of 0.0254 metres per unit, for instance, becomes 25.4 millimetres.
  info.millimetresPerUnit = 1000.0 * metresPerUnit[unit];

  reader.setLayerJobs({LayerJob{layerName, LayerJob_Solid, thickness}});
  // The window is given by two opposite corners: x0 100 and width 50 span 100 to 150. The tile
  // numbers i and j play no part here, only in the file name.
  reader.setClipWindow(true, Modeller::Vec3(x0, y0, 0.0), Modeller::Vec3(x0 + width, y0 + height, 0.0));
  reader.start(QThread::InheritPriority);
  // Blocks until the conversion thread has ended. The jobs and window must be set before start,
  // and failures, warnings and bodies read only after this.
  reader.wait();
  if (!reader.failures().empty()) return fail("the conversion failed: " + reader.failures().front());
  if (warning)
    for (const std::string& w : reader.warnings())
      *warning += (warning->empty() ? "" : "\n") + ("the drawing " + dxfPath + ": " + w);

  std::vector<Modeller::Body> bodies;
  const Modeller::Transform lift = Modeller::Transform::translation(Modeller::Vec3(0.0, 0.0, zOffset));
  for (Modeller::Body& b : reader.resultBodies()) {
    // A body without a lump is dropped here, so an empty list below means that the window holds no
    // solid.
    if (!b.hasLump()) continue;
    const Modeller::Outcome o = Modeller::transformEntity(b, lift);
    if (!o.ok()) return fail("the solid could not be lifted by the z offset: " + o.message());
    bodies.push_back(std::move(b));
  }
  // What is left in the reader's list has been moved from or has no lump.
  reader.resultBodies().clear();
  if (bodies.empty()) {
    // The drawing holds nothing here now: a tile file of an earlier run
    // would stand for a solid that is no longer drawn.
    if (earlierFile()) {
      // A return of false without an error means that nothing was there to remove; that also ends
      // in failure.
      if (!fs::remove(result.file, ec) || ec)
        return fail("nothing of the layer lies in its window, and the tile file of an earlier run cannot be removed");
      result.earlierRemoved = true;
    }
    result.ok = true;
    result.empty = true;
    return result;
  }

  // Written under a temporary name and renamed, so that a tile file is
  // always complete.
  const std::string part = result.file + ".part";
  // The temporary file lies in the same folder, so the rename stays within one file system. Its
  // name ends in ".part", so tileFilesBeyondGrid does not list it.
  const Modeller::Outcome written = Modeller::writeStepFile(part, bodies, info);
  if (!written.ok()) {
    fs::remove(part, ec);
    return fail(written.message());
  }
  fs::rename(part, result.file, ec);
  if (ec) {
    fs::remove(part, ec);
    return fail("cannot rename " + part + " to " + result.file);
  }
  result.ok = true;
  return result;
}
