/*
 * Builds a case file in memory by appending bytes to one vector, which save() then copies to disk.
 * The raw appenders fix the big-endian byte order, and the record methods chain them into a code,
 * fields and fill bytes. Nothing already appended is ever changed, so each count is written ahead
 * of its data and call order is file order. Integers are cast down to the field width without a
 * range check, so callers must pass values that fit. Optional sub-records come directly after the
 * record they extend. Case_WriteSpec drives the record methods in a fixed order to give one whole
 * case.
 */
#include "Case_Writer.h"

#include <cstdio>
#include <cstring>

using namespace CaseRecord;

Case_Writer& Case_Writer::u8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

// High byte first, whatever the host's byte order: 0x1234 is stored as 12 34. Negative values
// arrive from i16() in two's complement, so -2 becomes FF FE.
Case_Writer& Case_Writer::u16(uint16_t v) {
  bytes_.push_back(uint8_t(v >> 8));
  bytes_.push_back(uint8_t(v));
  return *this;
}

Case_Writer& Case_Writer::u32(uint32_t v) {
  // The shift runs 24, 16, 8, 0 and the cast keeps the low eight bits of each result. The counter
  // must be signed, because the loop ends when it reaches -8.
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
  return *this;
}

Case_Writer& Case_Writer::f32(float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value, so 1.0f goes out as 3F 80 00 00 and
  // infinities or NaNs can be written too. memcpy avoids the aliasing problem of a pointer cast.
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

// A count of zero or less appends nothing.
Case_Writer& Case_Writer::ff(int count) {
  for (int i = 0; i < count; ++i) u8(kFill);
  return *this;
}

Case_Writer& Case_Writer::name(const std::string& text, int fieldBytes) {
  u32(uint32_t(fieldBytes));
  // Text longer than the field is cut, and text that fills it exactly gets no closing zero. With a
  // field of 4, "ab" gives the size 00 00 00 04 and then 61 62 00 00.
  for (int i = 0; i < fieldBytes; ++i) u8(i < int(text.size()) ? uint8_t(text[i]) : 0);
  return *this;
}

Case_Writer& Case_Writer::qstring(const std::string& text) {
  // The length counts bytes, not characters: "AB" gives 00 00 00 04 and then 00 41 00 42.
  u32(uint32_t(text.size() * 2));
  // The inner cast to uint8_t stops sign extension where char is signed; otherwise a character of
  // 0x80 or above would get FF as its high byte.
  for (char c : text) u16(uint16_t(uint8_t(c)));
  return *this;
}

// The marker takes the place of the byte length and no text follows it. qstring("") differs in
// that it writes a length of 0.
Case_Writer& Case_Writer::nullQString() { return u32(kNullString); }

Case_Writer& Case_Writer::nullStamp() { return code(kStamp).i8(0).nullQString().ff(2); }

Case_Writer& Case_Writer::nullWarnings() { return code(kWarnings).i16(0).nullQString().ff(2); }

Case_Writer& Case_Writer::header(const char* magic, uint8_t major, uint8_t minor,
                                 uint8_t release) {
  // Reads exactly three characters, so magic must point to at least that many. A longer string is
  // cut and no terminator is stored.
  for (int i = 0; i < 3; ++i) u8(uint8_t(magic[i]));
  return u8(major).u8(minor).u8(release).ff(2);
}

Case_Writer& Case_Writer::stamp(const std::string& text) {
  // The length appears twice in different units: here as characters in one signed byte, then as
  // bytes inside qstring(). For "test case" these are 9 and 18. The text must stay within 127
  // characters to fit the first one.
  return code(kStamp).i8(int8_t(text.size())).qstring(text).ff(2);
}

Case_Writer& Case_Writer::warnings(const std::string& text) {
  return code(kWarnings).i16(int16_t(text.size())).qstring(text).ff(2);
}

Case_Writer& Case_Writer::lengthUnit(float metresPerUnit) {
  return code(kLengthUnit).f32(metresPerUnit).ff(2);
}

// Appends the optional window part shared by both waveform records. It has to run after the
// record's own closing ff(2), since it forms a separate block behind it. Zero is a real window
// value and is written; only a negative one leaves the block out.
static void windowSubRecord(Case_Writer& w, int window) {
  if (window < 0) return;
  w.u8(kWindowTag).ff().u8(kWindowKind).i8(int8_t(window)).ff(3);
}

Case_Writer& Case_Writer::sampledWaveform(float dt, float freqLow, float freqHigh,
                                          const std::vector<float>& samples, int window) {
  code(kSampledWaveform).f32(dt).ff().f32(freqLow).f32(freqHigh);
  // The sample count goes out as 32 bits before the samples, so an empty vector gives a count of 0
  // followed directly by the closing fill.
  i32(int32_t(samples.size())).ff();
  for (float s : samples) f32(s);
  ff(2);
  windowSubRecord(*this, window);
  return *this;
}

Case_Writer& Case_Writer::analyticWaveform(float dt, float freqLow, float freqHigh, int waveType,
                                           const std::array<float, 4>& params, int cycles,
                                           int window) {
  code(kAnalyticWaveform).f32(dt).ff().f32(freqLow).f32(freqHigh);
  i8(int8_t(waveType)).ff();
  for (float p : params) f32(p);
  i16(int16_t(cycles)).ff(2);
  windowSubRecord(*this, window);
  return *this;
}

// Writes the fixed part first, then up to three sub-records that share one lead byte and are told
// apart by the tag after it. A check set to 0 is still written; only negative values are skipped.
Case_Writer& Case_Writer::runSettings(const RunSettings& s) {
  code(kRunSettings).i8(int8_t(s.magnetic)).i8(int8_t(s.dft)).i8(int8_t(s.fineMesh)).ff();
  i8(int8_t(s.stepFixed)).i32(s.steps).ff();
  i8(int8_t(s.convergence)).i32(s.checkInterval).f32(s.threshold);
  i16(int16_t(s.frequencies.size()));
  for (float f : s.frequencies) f32(f);
  ff(3);
  // transitCap travels inside this sub-record, so it has no effect on the file while
  // windowRequested is negative.
  if (s.windowRequested >= 0)
    u8(kRunSubRecord).u8(kRunTagWindow).i8(int8_t(s.windowRequested)).i16(int16_t(s.transitCap)).ff(2);
  if (s.powerCheck >= 0) u8(kRunSubRecord).u8(kRunTagPower).i8(int8_t(s.powerCheck)).ff(2);
  if (s.majorCheck >= 0) u8(kRunSubRecord).u8(kRunTagMajor).i8(int8_t(s.majorCheck)).ff(2);
  return *this;
}

Case_Writer& Case_Writer::cellCounts(int nx, int ny, int nz) {
  return code(kCellCounts).u16(uint16_t(nx)).u16(uint16_t(ny)).u16(uint16_t(nz)).ff(2);
}

Case_Writer& Case_Writer::parallelDivision(const std::vector<std::array<int, 6>>& boxes) {
  // Each box takes six 16-bit values, 12 bytes. Two boxes therefore make a record of 1 + 2 + 24 +
  // 2 = 29 bytes.
  code(kParallelDivision).u16(uint16_t(boxes.size()));
  for (const auto& b : boxes)
    for (int v : b) u16(uint16_t(v));
  return ff(2);
}

Case_Writer& Case_Writer::boundaryFaces(const std::array<int, 6>& kinds, int pmlVariant,
                                        int pmlLayers, float kappaMax, float alphaScale,
                                        float slabThickness) {
  code(kBoundaryFaces);
  for (int k : kinds) u8(uint8_t(k));
  u8(uint8_t(pmlVariant)).u8(uint8_t(pmlLayers));
  return f32(kappaMax).f32(alphaScale).f32(slabThickness).ff(2);
}

Case_Writer& Case_Writer::gridAxis(int axis, float origin, const std::vector<float>& widths) {
  // The three axes use consecutive record codes, so axis must be 0, 1 or 2. The widths are stored
  // without a count, so their number has to agree with the cell count written for that axis.
  code(uint8_t(kGridAxisX + axis)).f32(origin);
  for (float w : widths) f32(w);
  return ff(2);
}

Case_Writer& Case_Writer::portScan(int32_t runs) { return code(kPortScan).ff(2).i32(runs).ff(2); }

Case_Writer& Case_Writer::resultFrequencies(float fmin, float fmax, float step,
                                            const std::vector<float>& list) {
  code(kResultFrequencies).f32(fmin).f32(fmax).f32(step).ff();
  i16(int16_t(list.size()));
  for (float f : list) f32(f);
  return ff(3);
}

// sar may be null, which leaves out the sub-record behind the point. The pointer is only read
// during the call, and mask is written as given, whether or not a sub-record follows.
Case_Writer& Case_Writer::fieldAtPoint(const std::string& text, int32_t mask, int i, int j, int k,
                                       const PointSar* sar) {
  code(kFieldAtPoint).name(text).i32(mask).i16(int16_t(i)).i16(int16_t(j)).i16(int16_t(k)).ff(2);
  if (sar) {
    u8(0x8D).ff(2).u8(1).ff().f32(sar->first).f32(sar->last).f32(sar->step);
    i16(int16_t(sar->list.size()));
    for (float f : sar->list) f32(f);
    ff(2);
  }
  return *this;
}

Case_Writer& Case_Writer::fieldOnLine(const LineMonitor& l) {
  code(kFieldOnLine).name(l.name).i32(l.timeMask).i32(l.freqMask);
  // The step list has a 32-bit count, while the frequency list below has a 16-bit one. The bounds
  // at the end have no count at all.
  i32(l.firstStep).i32(l.lastStep).i32(l.interval).i32(int32_t(l.steps.size()));
  for (int32_t s : l.steps) i32(s);
  f32(l.first).f32(l.last).f32(l.step).i16(int16_t(l.freqs.size()));
  for (float f : l.freqs) f32(f);
  for (int b : l.bounds) i16(int16_t(b));
  return ff(2);
}

Case_Writer& Case_Writer::fieldOnPlane(const PlaneMonitor& p) {
  // Same field order as fieldOnLine(), except for the extra options byte between the masks and the
  // step settings.
  code(kFieldOnPlane).name(p.name).i32(p.timeMask).i32(p.freqMask).i8(int8_t(p.sarOptions));
  i32(p.firstStep).i32(p.lastStep).i32(p.interval).i32(int32_t(p.steps.size()));
  for (int32_t s : p.steps) i32(s);
  f32(p.first).f32(p.last).f32(p.step).i16(int16_t(p.freqs.size()));
  for (float f : p.freqs) f32(f);
  for (int b : p.bounds) i16(int16_t(b));
  return ff(2);
}

Case_Writer& Case_Writer::poynting(const PoyntingBox& p) {
  code(kPoynting).name(p.name).i32(p.timeFlag).i32(p.freqFlag);
  i32(p.firstStep).i32(p.lastStep).i32(p.interval).i32(int32_t(p.steps.size()));
  for (int32_t s : p.steps) i32(s);
  f32(p.first).f32(p.last).f32(p.step).i16(int16_t(p.freqs.size()));
  for (float f : p.freqs) f32(f);
  for (int b : p.bounds) i16(int16_t(b));
  i32(p.faces);
  ff(2);
  // The aperture bytes carry no length. emptyAperture forces out the tag and its fill with no
  // bytes between them, a form that an empty vector alone would not produce.
  if (!p.aperture.empty() || p.emptyAperture) {
    u8(kPoyntingApertureTag).ff(2);
    for (uint8_t v : p.aperture) u8(v);
    ff(2);
  }
  return *this;
}

Case_Writer& Case_Writer::fieldInBox(const BoxMonitor& b) {
  code(kFieldInBox).name(b.name).i32(b.timeMask).i32(b.freqMask).i8(int8_t(b.options));
  i32(b.firstStep).i32(b.lastStep).i32(b.interval).i32(int32_t(b.steps.size()));
  for (int32_t s : b.steps) i32(s);
  f32(b.first).f32(b.last).f32(b.step).i16(int16_t(b.freqs.size()));
  for (float f : b.freqs) f32(f);
  for (int v : b.bounds) i16(int16_t(v));
  // Bit 0 of options decides whether the resolution fields exist: options 5 writes them, options 4
  // does not. The options byte has already gone out, so the two stay consistent.
  if (b.options & 1) {
    i8(int8_t(b.resolutionFlag));
    for (float r : b.resolution) f32(r);
  }
  return ff(2);
}

Case_Writer& Case_Writer::tdrRequest(int request) {
  return code(kTdrRequest).ff().u8(uint8_t(request)).ff().ff(2);
}

Case_Writer& Case_Writer::sweepMarker(int configurations) {
  // No fill closes this record; the code of the next one follows directly.
  return code(kSweepMarker).u16(uint16_t(configurations));
}

// Writes an opening block with the region and names, one block per configuration, and a closing
// block. Two configurations thus give four blocks, each starting with the same code and ending
// with 194 and two fill bytes. The number of values in a configuration is not compared with the
// number of names.
Case_Writer& Case_Writer::sweepBlock(const std::array<int, 6>& region, const std::vector<std::string>& names,
                                     const std::vector<SweepConfiguration>& configurations) {
  code(kSweepBlock).ff(2).u8(3).ff(2);
  for (int v : region) i32(v);
  ff(2).i16(int16_t(names.size())).ff();
  for (const std::string& n : names) name(n);
  ff(2).u8(194).ff(2);
  for (const SweepConfiguration& c : configurations) {
    code(kSweepBlock).ff(2).u8(1).ff(2).i16(int16_t(c.values.size())).ff();
    for (float v : c.values) f32(v);
    ff(2);
    // The configuration's records are already encoded, so they are copied unchanged between its
    // values and its end mark.
    bytes(c.records);
    u8(194).ff(2);
  }
  // A block with a value count of 0 ends the list, as no configuration count was written at the
  // start. A configuration with no values would begin with the same bytes.
  return code(kSweepBlock).ff(2).u8(1).ff(2).i16(0).ff().u8(194).ff(2);
}

Case_Writer& Case_Writer::bytes(const std::vector<uint8_t>& data) {
  // data must not be this writer's own vector, because vector::insert does not allow a range taken
  // from the container it grows.
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

Case_Writer& Case_Writer::subgridCount(int count) {
  return code(kSubgridCount).i16(int16_t(count)).ff(2);
}

Case_Writer& Case_Writer::endOfCase() { return code(kEndOfCase).ff(2); }

Case_Writer& Case_Writer::dispersiveEMaterials(const std::vector<DispersivePoles>& materials) {
  code(kDispersiveEMaterials).i16(int16_t(materials.size()));
  for (const DispersivePoles& m : materials)
    for (const auto& axis : m) {
      // Each axis has its own pole count and closing fill, so an axis without poles still takes
      // three bytes: a count of 0 and one fill byte.
      i16(int16_t(axis.size()));
      for (const auto& pole : axis)
        for (float v : pole) f32(v);
      ff();
    }
  return ff(2);
}

Case_Writer& Case_Writer::materialGridFiles(const std::vector<MaterialGridItem>& items) {
  code(kMaterialGridFiles).ff(2);
  for (const MaterialGridItem& it : items) {
    // The number of items is not stored. Each item opens with 161, and 175 after the last one ends
    // the list, so an empty list is just the record code, fill and end mark.
    u8(161).name(it.file);
    for (int d : it.dims) u16(uint16_t(d));
    for (float v : it.spacing) f32(v);
    for (float v : it.origin) f32(v);
    u8(uint8_t(it.value));
    for (int c = 0; c < 3; ++c)
      f32(it.eps[std::size_t(c)]).f32(it.sigma[std::size_t(c)]).i32(it.dispersiveIndex[std::size_t(c)]).f32(it.density[std::size_t(c)]);
    // The magnetic pairs follow in a second pass, after the electric values of all three
    // components; the two loops cannot be merged without changing the layout.
    for (int c = 0; c < 3; ++c) f32(it.mu[std::size_t(c)]).f32(it.sigmaM[std::size_t(c)]);
    ff(2);
  }
  return u8(175).ff(2);
}

Case_Writer& Case_Writer::eMaterials(const std::vector<EMaterialLine>& lines) {
  code(kEMaterials).ff(2);
  for (const EMaterialLine& line : lines) {
    // The axis is coded in the letter: 0, 1, 2 give 'Q', 'R', 'S'. SmdBytes() in smd_writer.h uses
    // the same letters.
    u8(uint8_t('Q' + line.axis)).i16(int16_t(line.first)).i16(int16_t(line.second)).ff();
    for (const EMaterialEntry& e : line.entries) {
      u8(uint8_t(e.kind)).i16(int16_t(e.n)).f32(e.position);
      // Only kind 1 carries material values; other kinds end after the position.
      if (e.kind == 1)
        u8(uint8_t(e.isPec)).f32(e.eps).f32(e.sigma).i16(int16_t(e.dispersiveIndex)).f32(e.weight).f32(e.density);
      ff();
    }
    // The 3 stands where the next entry's kind would be and so ends the line's entries. For that
    // reason 3 cannot serve as an entry kind.
    u8(3).ff(3);
  }
  // '_' is byte 95 and stands where the next line's axis letter would be, closing the list of
  // lines.
  return u8('_').ff(2);
}

Case_Writer& Case_Writer::mMaterials(const std::vector<MMaterialLine>& lines) {
  code(kMMaterials).ff(2);
  for (const MMaterialLine& line : lines) {
    u8(uint8_t('a' + line.axis)).i16(int16_t(line.first)).i16(int16_t(line.second)).ff();
    // Entries have a fixed kind of 1, and a zero byte takes the position that isPec has in an
    // electric entry.
    for (const MMaterialEntry& e : line.entries)
      u8(1).i16(int16_t(e.n)).f32(e.position).u8(0).f32(e.mu).f32(e.sigmaM).ff();
    u8(3).ff(3);
  }
  // 'o' is byte 111, the same end mark that SmdBytes() writes as a number.
  return u8('o').ff(2);
}

bool Case_Writer::save(const std::string& path, std::size_t length) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The default length is the largest size_t, so it selects the whole buffer. A smaller one
  // produces a truncated file, and one beyond the end is harmless.
  std::size_t n = length < bytes_.size() ? length : bytes_.size();
  // An empty buffer skips fwrite, since data() may then be null; the file is still created with
  // zero length.
  bool ok = n == 0 || std::fwrite(bytes_.data(), 1, n, f) == n;
  // fclose comes first in the expression so that the file is closed even after a failed write. Its
  // result matters because buffered data may only reach the disk, and fail, at this point.
  return std::fclose(f) == 0 && ok;
}

Case_Writer& Case_Writer::huygensBox(const HuygensBox& h) {
  code(kHuygensBox);
  // The braced list fixes the order of the one-byte flags in the file; reordering it changes the
  // format.
  for (int f : {h.enabled, h.mcOnly, h.pattern, h.monostaticRcs, h.bistaticRcs, h.polarization,
                h.axialRatio, h.directivity, h.tiltAngle, h.timeDomain, h.faceMask, h.aperture})
    i8(int8_t(f));
  ff();
  for (int b : h.box) i16(int16_t(b));
  ff();
  for (float p : h.refPoint) f32(p);
  // This fill byte is optional so that both layouts of the record can be produced.
  if (h.builderSeparator) ff();
  i8(int8_t(h.threeD));
  for (float v : h.phiRange) f32(v);
  for (float v : h.thetaRange) f32(v);
  ff();
  i8(int8_t(h.phiCut)).i16(int16_t(h.phiCutList.size()));
  for (float v : h.phiCutList) f32(v);
  for (float v : h.phiCutThetaRange) f32(v);
  ff();
  i8(int8_t(h.thetaCut)).i16(int16_t(h.thetaCutList.size()));
  for (float v : h.thetaCutList) f32(v);
  for (float v : h.thetaCutPhiRange) f32(v);
  ff();
  i16(int16_t(h.timeDirections.size()));
  for (const auto& d : h.timeDirections) f32(d[0]).f32(d[1]);
  ff();
  i8(int8_t(h.downSampling));
  for (float v : h.downSamplingRates) f32(v);
  ff();
  i16(int16_t(h.frequencies.size()));
  for (float v : h.frequencies) f32(v);
  ff(2);
  if (h.crossPolarization)
    u8(kFarFieldExtensionTag).u8(kFarFieldExtensionKind).i8(int8_t(h.crossPolarization)).ff(3);
  // Shares its first two bytes with the cross-polarization block above; the extra
  // kFarFieldEachExcitation byte before the value sets it apart.
  if (h.eachExcitation)
    u8(kFarFieldExtensionTag).u8(kFarFieldExtensionKind).u8(kFarFieldEachExcitation)
        .i8(int8_t(h.eachExcitation)).ff(3);
  return *this;
}

Case_Writer& Case_Writer::pbcRtBox(int enabled, const std::array<int, 6>& box, int m, int n,
                                   int planes, int reflection, int transmission) {
  code(kPbcRtBox).i8(int8_t(enabled));
  for (int b : box) i16(int16_t(b));
  ff().i8(int8_t(m)).i8(int8_t(n)).i8(int8_t(planes)).i8(int8_t(reflection));
  return i8(int8_t(transmission)).ff(2);
}

// Body common to planeWave() and pbcPlaneWave(). The caller must have written the record code
// already, and the closing fill here lets planeWave() add its sub-records straight after.
static void planeWaveFields(Case_Writer& w, const Case_Writer::PlaneWave& p) {
  w.i8(int8_t(p.enabled));
  for (int b : p.box) w.i16(int16_t(b));
  w.ff().f32(p.phi).f32(p.theta).ff().f32(p.ePhi).f32(p.eTheta).ff().f32(p.delay).ff(2);
}

Case_Writer& Case_Writer::voltageSource(const VoltageSource& v) {
  code(kExcitationVoltage).name(v.name).i8(int8_t(v.hard));
  for (int n : v.nodes) i16(int16_t(n));
  f32(v.voltage).f32(v.delay).ff(2);
  // The second voltage and delay are written only for a differential source; group follows in a
  // block of its own when it is not negative, so group 0 counts as a group.
  if (v.differential) u8(126).f32(v.voltage2).f32(v.delay2).ff(2);
  if (v.group >= 0) u8(127).i32(v.group).ff(2);
  return *this;
}

Case_Writer& Case_Writer::portTerminator(const PortTerminator& t) {
  u8(116).name(t.name).i8(int8_t(t.axis)).i8(int8_t(t.direction)).ff();
  i16(int16_t(t.plane)).i16(int16_t(t.countU)).i16(int16_t(t.countV));
  i16(int16_t(t.startU)).i16(int16_t(t.startV)).ff();
  // A flag vector shorter than the grid is allowed; the missing entries are written as 0.
  auto flag = [&](const std::vector<int8_t>& f, std::size_t i) { return i < f.size() ? f[i] : int8_t(0); };
  // The file runs through U fastest, but uFlags is stored with V fastest, hence the index r *
  // countV + c. For countU 3 and countV 2 the entries go out in the order 0, 2, 1, 3. Each flag is
  // followed by two zero floats.
  for (int c = 0; c < t.countV; ++c)
    for (int r = 0; r + 1 < t.countU; ++r)
      i8(flag(t.uFlags, std::size_t(r) * std::size_t(t.countV) + std::size_t(c))).f32(0.0f).f32(0.0f);
  ff();
  // Here the grid is one shorter in V, so the stride is countV - 1. With countV 1 the loop does
  // not run and only the fill is written.
  for (int c = 0; c + 1 < t.countV; ++c)
    for (int r = 0; r < t.countU; ++r)
      i8(flag(t.vFlags, std::size_t(r) * std::size_t(t.countV - 1) + std::size_t(c))).f32(0.0f).f32(0.0f);
  ff().ff(2);
  if (t.extension >= 0) u8(0x7E).i8(int8_t(t.extension)).ff(2);
  return *this;
}

// The analytic flag selects between two layouts: a shape with mode numbers, or sampled field
// components. It is tested again further down for the mode data and the terminator masks, so those
// branches must stay in step.
Case_Writer& Case_Writer::waveguidePort(const WaveguidePort& p) {
  code(kExcitationPort).name(p.name).i8(int8_t(p.hard)).i8(int8_t(p.axis)).i8(int8_t(p.positive));
  ff().f32(p.amplitude).ff();
  for (int b : p.boundaries) u8(uint8_t(b));
  i8(int8_t(p.analytic));
  if (p.analytic) {
    i8(int8_t(p.shape)).ff();
    for (float c : p.centre) f32(c);
    if (p.shape == 1) f32(p.width).f32(p.height);
    if (p.shape == 2) f32(p.radius).i8(int8_t(p.orientation));
    ff();
  }
  i16(int16_t(p.plane)).i16(int16_t(p.hCount)).i16(int16_t(p.vCount));
  i16(int16_t(p.hStart)).i16(int16_t(p.vStart)).ff();
  i8(int8_t(p.modeKind)).i16(int16_t(p.modeIndex)).ff();
  if (p.analytic) {
    // An analytic port of mode kind 2 writes nothing here, not even the fill byte. In the sampled
    // branch kind 2 drops only the cutoff and keeps the normalisation.
    if (p.modeKind != 2) i16(int16_t(p.m)).i16(int16_t(p.n)).f32(p.cutoff).f32(p.normalisation).ff();
  } else {
    if (p.modeKind != 2) f32(p.cutoff);
    f32(p.normalisation).ff();
    for (const auto& c : p.components) {
      for (float v : c) f32(v);
      ff();
    }
  }
  f32(p.delay).ff(2);
  if (p.differential) u8(126).f32(p.amplitude2).f32(p.delay2).ff(2);
  if (p.group >= 0) u8(127).i32(p.group).ff(2);
  if (p.terminator >= 0) {
    u8(125).i8(int8_t(p.terminator)).ff(2);
    // The edge masks accompany the terminator index only for sampled ports, and they are stored
    // without a length.
    if (!p.analytic) {
      u8(124);
      for (uint8_t b : p.hMask) u8(b);
      ff();
      for (uint8_t b : p.vMask) u8(b);
      ff().ff(2);
    }
  }
  if (p.shift) u8(143).i8(int8_t(p.shiftMode)).u16(uint16_t(p.shiftCells)).f32(p.shiftLength).ff(2);
  if (p.path) {
    u8(123).ff();
    for (int c : p.pathCorners) i16(int16_t(c));
    ff().i16(int16_t(p.loop.size()));
    for (const auto& q : p.loop) i16(int16_t(q[0])).i16(int16_t(q[1])).i16(int16_t(q[2]));
    ff(2);
  }
  return *this;
}

Case_Writer& Case_Writer::outputPort(const OutputPort& p) {
  code(kOutputPort).name(p.name).u8(uint8_t(p.axis)).u8(uint8_t(p.positive)).ff();
  for (int b : p.boundaries) u8(uint8_t(b));
  u8(uint8_t(p.analytic));
  if (p.analytic) {
    u8(uint8_t(p.shape)).ff();
    for (float c : p.centre) f32(c);
    if (p.shape == 1) f32(p.width).f32(p.height);
    if (p.shape == 2) f32(p.radius).u8(uint8_t(p.orientation));
    ff();
  }
  i16(int16_t(p.plane)).i16(int16_t(p.hCount)).i16(int16_t(p.vCount));
  i16(int16_t(p.hStart)).i16(int16_t(p.vStart)).ff();
  // A modeCount of 0 or more replaces the true number of modes, so a test can announce 3 and
  // supply 1. A negative value writes the actual size.
  i16(int16_t(p.modeCount >= 0 ? p.modeCount : int(p.modes.size())));
  for (const OutputPortMode& m : p.modes) {
    u8(uint8_t(m.kind)).i16(int16_t(m.index)).ff();
    if (p.analytic) {
      if (m.kind != 2) i16(int16_t(m.m)).i16(int16_t(m.n)).f32(m.cutoff).f32(m.normalisation).ff();
    } else {
      if (m.kind != 2) f32(m.cutoff);
      f32(m.normalisation).ff();
      for (const auto& c : m.components) {
        for (float v : c) f32(v);
        ff();
      }
    }
    ff(2);
  }
  if (p.terminator >= 0) {
    u8(125).u8(uint8_t(p.terminator)).ff(2);
    if (!p.analytic) {
      u8(124);
      for (uint8_t b : p.hMask) u8(b);
      ff();
      for (uint8_t b : p.vMask) u8(b);
      ff().ff(2);
    }
  }
  if (p.path) {
    u8(123).ff();
    for (int c : p.pathCorners) i16(int16_t(c));
    ff().i16(int16_t(p.loop.size()));
    for (const auto& q : p.loop) i16(int16_t(q[0])).i16(int16_t(q[1])).i16(int16_t(q[2]));
    ff(2);
  }
  return *this;
}

Case_Writer& Case_Writer::currentSource(const CurrentSource& c) {
  code(kExcitationCurrent).name(c.name).i8(int8_t(c.hard)).u8(uint8_t(c.kind));
  u16(uint16_t(c.plane)).u16(uint16_t(c.points.size()));
  for (const auto& p : c.points) u16(uint16_t(p[0])).u16(uint16_t(p[1]));
  f32(c.current).f32(c.delay).ff(2);
  if (c.differential) u8(126).f32(c.current2).f32(c.delay2).ff(2);
  if (c.group >= 0) u8(127).i32(c.group).ff(2);
  return *this;
}

Case_Writer& Case_Writer::planarSource(const PlanarSource& p) {
  code(kExcitationPlanar).name(p.name).i8(int8_t(p.hard));
  u8(uint8_t(p.direction)).ff().u8(uint8_t(p.shape)).ff().u8(p.customized ? 1 : 0);
  if (p.customized) {
    i16(int16_t(p.rows)).i16(int16_t(p.columns));
    // With ownCount set, the stored count is taken from the caller and may differ from the number
    // of data rows that follow.
    i32(p.ownCount ? p.count : int32_t(p.data.size()));
    for (const auto& d : p.data)
      for (float v : d) f32(v);
  }
  ff().u8(uint8_t(p.component)).f32(p.amplitude).ff();
  for (int v : p.box) u16(uint16_t(v));
  f32(p.delay).ff(2);
  if (p.shapeBlock) {
    // In this record 126 introduces the edge shapes, while in the voltage, current and waveguide
    // records it introduces the differential values. The tag's meaning depends on the record it
    // follows.
    u8(126);
    for (int c : p.edgeCodes) u8(uint8_t(c));
    i8(int8_t(p.cornerMask)).ff(2);
  }
  if (p.group >= 0) u8(127).i32(p.group).ff(2);
  return *this;
}

Case_Writer& Case_Writer::wavePort(const WavePort& p) {
  code(kWavePort).name(p.name).i8(int8_t(p.hard)).u8(179);
  for (int v : p.ends) u16(uint16_t(v));
  u8(255).u8(179).i8(int8_t(p.direction)).i16(int16_t(p.plane));
  u16(uint16_t(p.points.size()));
  for (const auto& q : p.points) i16(int16_t(q[0])).i16(int16_t(q[1]));
  u8(255).f32(p.resistance).i8(int8_t(p.mode)).i8(int8_t(p.polarity));
  f32(p.voltage).f32(p.voltage2).f32(p.current).f32(p.current2).f32(p.delay).f32(p.delay2);
  if (p.probeMode >= 0) u8(141).u8(255).u8(uint8_t(p.probeMode)).ff(3);
  if (p.group >= 0) u8(127).i32(p.group).ff(2);
  // Unlike waveguidePort(), which has a separate shift flag, a cell count of 0 here still writes
  // the block; only a negative one omits it.
  if (p.shiftCells >= 0)
    u8(143).i8(int8_t(p.shiftMode)).u16(uint16_t(p.shiftCells)).f32(p.shiftLength).ff(2);
  return *this;
}

Case_Writer& Case_Writer::planeWave(const PlaneWave& p) {
  code(kPlaneWave);
  planeWaveFields(*this, p);
  if (p.beam) {
    u8(kPlaneWaveSubRecord).u8(kPlaneWaveTagBeam);
    for (float v : p.beamPoint) f32(v);
    ff().f32(p.beamRadius);
    if (p.beamSeparator) ff();
    ff(2);
  }
  if (p.scattered) u8(kPlaneWaveSubRecord).u8(kPlaneWaveTagScattered).i8(1).ff(2);
  // An empty direction list omits the whole sub-record instead of writing a count of 0.
  if (!p.directions.empty()) {
    u8(kPlaneWaveSubRecord).u8(kPlaneWaveTagDirections).i32(int32_t(p.directions.size()));
    for (const auto& d : p.directions) f32(d[0]).f32(d[1]);
    ff(2);
  }
  return *this;
}

Case_Writer& Case_Writer::pbcPlaneWave(const PlaneWave& p) {
  code(kPbcPlaneWave);
  planeWaveFields(*this, p);
  return *this;
}

Case_Writer Case_WriteSpec(const Case_Spec& spec) {
  Case_Writer w;
  w.header().warnings("").stamp("test case");
  w.runSettings(spec.run).lengthUnit(spec.unit);
  w.cellCounts(spec.cells[0], spec.cells[1], spec.cells[2]);
  // Works on a copy so the default box can be added without touching the spec. Cells of 10, 10, 10
  // give the box 0, 10, 0, 10, 0, 10.
  std::vector<std::array<int, 6>> boxes = spec.boxes;
  if (boxes.empty()) boxes.push_back({0, spec.cells[0], 0, spec.cells[1], 0, spec.cells[2]});
  if (spec.divisionFirst) w.parallelDivision(boxes);
  w.boundaryFaces(spec.faceKinds, spec.pmlVariant, spec.pmlLayers, spec.kappaMax,
                  spec.alphaScale, spec.slabThickness);
  if (!spec.divisionFirst) w.parallelDivision(boxes);
  for (int a = 0; a < 3; ++a) {
    std::vector<float> widths = spec.widths[a];
    if (widths.empty()) widths.assign(std::size_t(spec.cells[a]), 1.0f);
    w.gridAxis(a, spec.origin[a], widths);
  }
  // Exactly one waveform record is written; analyticType of 0 or more selects the analytic one and
  // the samples are then ignored. No window is passed, so neither form gets a window sub-record.
  if (spec.analyticType >= 0)
    w.analyticWaveform(spec.dt, spec.freqLow, spec.freqHigh, spec.analyticType, spec.analyticParams,
                       spec.analyticCycles);
  else
    w.sampledWaveform(spec.dt, spec.freqLow, spec.freqHigh, spec.waveform);
  // Raw bytes from the spec go in just before the end record, which lets a caller add records that
  // the spec has no fields for.
  for (uint8_t b : spec.beforeEnd) w.u8(b);
  w.endOfCase();
  return w;
}

Case_Writer& Case_Writer::outputVoltage(const std::string& text, int x0, int y0, int z0, int x1,
                                        int y1, int z1) {
  code(kOutputVoltage).name(text);
  for (int v : {x0, y0, z0, x1, y1, z1}) i16(int16_t(v));
  return ff(2);
}

Case_Writer& Case_Writer::surfaceCurrent(const SurfaceCurrent& s) {
  code(kSurfaceCurrent).name(s.name).f32(s.first).f32(s.last).f32(s.step);
  // A negative count means the real list size. Any other value is written as it stands, while the
  // whole list still follows.
  i16(int16_t(s.count < 0 ? int(s.freqs.size()) : s.count));
  for (float f : s.freqs) f32(f);
  for (int b : s.bounds) i16(int16_t(b));
  i8(int8_t(s.sar)).i8(int8_t(s.current)).f32(s.threshold);
  return ff(2);
}

Case_Writer& Case_Writer::currentOnSurface(const SurfaceMesh& m) {
  code(kCurrentOnSurface).ff(2).name(m.name);
  i32(int32_t(m.freqs.size()));
  for (float f : m.freqs) f32(f);
  i32(int32_t(m.points.size()));
  for (const auto& p : m.points)
    for (float v : p) f32(v);
  // The normals have no count of their own, so there must be as many as there are points.
  for (const auto& p : m.normals)
    for (float v : p) f32(v);
  // Counts single integers, not triangles: a list of six values is announced as 6.
  i32(int32_t(m.triangles.size()));
  for (int32_t t : m.triangles) i32(t);
  return ff(2);
}

Case_Writer& Case_Writer::outputCurrent(const std::string& text, int kind, int plane,
                                        const std::vector<std::array<int, 2>>& points) {
  code(kOutputCurrent).name(text).u8(uint8_t(kind)).u16(uint16_t(plane));
  u16(uint16_t(points.size()));
  for (const auto& p : points) u16(uint16_t(p[0])).u16(uint16_t(p[1]));
  return ff(2);
}

Case_Writer& Case_Writer::lumpedElement(const LumpedElement& e) {
  // The kind is added to the base code, so it selects the record type itself and is not stored as
  // a field. Kind 2 has one more float, series, right after the value.
  code(uint8_t(kLumpedElement0 + e.kind)).f32(e.value);
  if (e.kind == 2) f32(e.series);
  i8(int8_t(e.direction));
  for (int v : e.box) i16(int16_t(v));
  ff(2);
  // The name is a separate block behind the closed record, so an unnamed element ends at the fill
  // above.
  if (e.named) u8(0x9F).ff().u8(0x01).ff().name(e.name).ff(2);
  return *this;
}

// Starts like wavePort(), with the ends and the point list framed by the same 179 and 255 bytes,
// but stores no currents and has group as its only optional block.
Case_Writer& Case_Writer::lumpedPort(const LumpedPort& p) {
  code(kLumpedPort).name(p.name).i8(int8_t(p.hard)).u8(179);
  for (int v : p.ends) u16(uint16_t(v));
  u8(255).u8(179).i8(int8_t(p.probeType)).i16(int16_t(p.plane));
  u16(uint16_t(p.points.size()));
  for (const auto& q : p.points) i16(int16_t(q[0])).i16(int16_t(q[1]));
  u8(255).f32(p.resistance).i8(int8_t(p.excited));
  f32(p.voltage).f32(p.voltage2).f32(p.delay).f32(p.delay2);
  if (p.group >= 0) u8(127).i32(p.group).ff(2);
  return *this;
}
