/*
 * Reads back the pattern and gain records an evaluation has left behind, integrates them over the
 * angle grid and writes one figure per frequency. Both functions find their input by counting
 * bytes back from the stream position, so they must run before anything else is appended to those
 * streams. Records run by frequency, then phi, then theta. The input stream is then returned to
 * its old position for the next block.
 */
#include "FarField_Correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <vector>

#include "FarField.h"
#include "FarField_Results.h"
#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "frame/Run_Values.h"

unsigned char FarField_IntermediateEvaluation = 0;

namespace {

// The step of an angle list: the distance of its first two values, or the
// absolute value of its only value.
float listStep(const std::vector<float>& list, int count) {
  // Only the first gap is used, so the lists are taken as evenly spaced. A lone value of 0 gives
  // step 0, and with it zero weights and a zero result.
  if (count >= 2 && list.size() >= 2) return std::fabs(list[1] - list[0]);
  if (count >= 1 && !list.empty()) return std::fabs(list[0]);
  return 0.0f;
}

constexpr double kInvFourPi = 0.07957747154594767;

}  // namespace

int FarField_ECC_Connector(int, int groupIndex) {
  const FarField_RequestRecord& s = FarField_Settings;
  if (s.eachExcitation == 0) return 0;
  Data_Stream* pattern = FarField_FileStream(FF_3D);
  if (!pattern) return 0;
  const int64_t back = pattern->pos();
  const bool due = Group_Map.size() == 3 && Port_SMatrixMode && groupIndex == 1;
  Data_Stream* ecc = FarField_FileStream(FF_ECC);
  const int F = std::max(s.freqCount, 0), Np = std::max(s.phiCount, 0), Nt = std::max(s.thetaCount, 0);
  const int64_t N = int64_t(F) * Np * Nt;
  // A record here is six floats, so one group takes 24 * N bytes and two groups 48 * N; a smaller
  // position cannot hold both blocks.
  if (due && ecc && N > 0 && back >= 48 * N) {
    std::vector<float> blocks;
    bool have = true;
    try {
      blocks.resize(std::size_t(2 * N * 4));
    } catch (const std::bad_alloc&) {
      // The failure skips the figure but still reaches the final seek that restores the stream.
      have = false;
    }
    if (have && pattern->seek(back - 48 * N)) {
      // Per record: magnitude and phase of both components; the two
      // further values are read and dropped.
      for (int64_t r = 0; r < 2 * N; ++r) {
        for (int k = 0; k < 4; ++k) blocks[std::size_t(4 * r + k)] = pattern->readF32();
        pattern->readF32();
        pattern->readF32();
      }
      if (pattern->ok()) {
        const double dphi = double(listStep(s.phiList, Np)) * Solver_DegToRad;
        const double dtheta = double(listStep(s.thetaList, Nt)) * Solver_DegToRad;
        // Records below N belong to the earlier group, and N + r is the same direction and
        // frequency in the later one.
        auto field = [&](int64_t record, int c) {
          const double m = blocks[std::size_t(4 * record + 2 * c)];
          const double p = double(blocks[std::size_t(4 * record + 2 * c + 1)]) * Solver_DegToRad;
          return std::complex<double>(m * std::cos(p), m * std::sin(p));
        };
        for (int f = 0; f < F; ++f) {
          std::complex<double> c12(0.0, 0.0);
          double c11 = 0.0, c22 = 0.0;
          for (int i = 0; i < Np; ++i)
            for (int j = 0; j < Nt; ++j) {
              const int64_t r = (int64_t(f) * Np + i) * Nt + j;
              const double theta = double(s.thetaList[std::size_t(j)]) * Solver_DegToRad;
              const double w = kInvFourPi * std::sin(theta) * dtheta * dphi;
              const std::complex<double> a1 = field(r, 0), b1 = field(r, 1);
              const std::complex<double> a2 = field(N + r, 0), b2 = field(N + r, 1);
              c12 += (a1 * std::conj(a2) + b1 * std::conj(b2)) * w;
              c11 += (std::norm(a1) + std::norm(b1)) * w;
              c22 += (std::norm(a2) + std::norm(b2)) * w;
            }
          const double den = std::fabs(c11) * std::fabs(c22);
          // std::norm is the squared magnitude, so equal patterns give 1 and orthogonal ones 0;
          // nonzero angle steps cancel in the ratio.
          const double rho = den > 0.0 ? std::norm(c12) / den : 0.0;
          ecc->writeF32(std::isfinite(rho) ? float(rho) : 0.0f);
        }
        FarField_File_Map[FarField_FileKey(FF_ECC)] = ecc->pos();
      }
    }
  }
  return pattern->seek(back) ? 1 : 0;
}

void FarField_MEG_Connector(int groupId, int) {
  const FarField_RequestRecord& s = FarField_Settings;
  if (s.eachExcitation == 0 || !Port_SMatrixMode) return;
  Data_Stream* gains = FarField_FileStream(FF_3DGainDirectivity);
  Data_Stream* meg = FarField_FileStream(FF_MEG);
  if (!gains || !meg) return;
  const int F = std::max(s.freqCount, 0), Np = std::max(s.phiCount, 0), Nt = std::max(s.thetaCount, 0);
  const int64_t N = int64_t(F) * Np * Nt;
  if (N <= 0) return;
  std::vector<float> g1, g2;
  try {
    g1.resize(std::size_t(N));
    g2.resize(std::size_t(N));
  } catch (const std::bad_alloc&) {
    return;
  }
  const float dphi = listStep(s.phiList, Np) * Solver_DegToRadF;
  const float dtheta = listStep(s.thetaList, Nt) * Solver_DegToRadF;
  const int64_t back = gains->pos();
  if (back < 96 * N || !gains->seek(back - 96 * N)) {
    gains->seek(back);
    return;
  }
  // All 24 floats of a record are read to stay on record boundaries, though only two of them are
  // used.
  for (int64_t r = 0; r < N; ++r)
    for (int k = 0; k < 24; ++k) {
      const float x = gains->readF32();
      if (k == 6) g1[std::size_t(r)] = x;
      if (k == 14) g2[std::size_t(r)] = x;
    }
  if (gains->ok()) {
    for (int f = 0; f < F; ++f) {
      float sum = 0.0f;
      for (int i = 0; i < Np; ++i)
        for (int j = 0; j < Nt; ++j) {
          const std::size_t r = std::size_t((int64_t(f) * Np + i) * Nt + j);
          const float theta = s.thetaList[std::size_t(j)];
          sum += (g1[r] + g2[r]) * Solver_InvFourPiF * 0.5f * std::sin(theta * Solver_DegToRadF) * dtheta * dphi;
        }
      meg->writeF32(sum);
    }
    // The configuration's block, by groups, becomes by frequencies; only
    // once, after the all-excited group's final evaluation.
    const int64_t Ng = int64_t(Group_Map.size());
    if (groupId == Group_AllExcitedId && s.eachExcitation == 1 && !FarField_IntermediateEvaluation && Ng > 0) {
      const int64_t blockBytes = 4 * int64_t(F) * Ng;
      const int64_t runs = meg->pos() / (4 * int64_t(F));  // runs up to this one
      // With F = 2 and Ng = 3 a block has 24 bytes. At position 48 there are 6 runs, (6 - 1) / 3 =
      // 1, and the block starts at byte 24.
      const int64_t start = std::max<int64_t>((runs - 1) / Ng, 0) * blockBytes;
      const int64_t end = meg->pos();
      bool regrouped = false;
      if (meg->seek(start) && meg->remaining() >= blockBytes) {
        std::vector<float> block(std::size_t(F * Ng));
        for (float& x : block) x = meg->readF32();
        if (meg->ok() && meg->seek(start)) {
          // Value g * F + f moves to place f * Ng + g: a0 a1 b0 b1 c0 c1 becomes a0 b0 c0 a1 b1
          // c1. The length stays the same, so writing stops at the block's end.
          for (int f = 0; f < F; ++f)
            for (int64_t g = 0; g < Ng; ++g) meg->writeF32(block[std::size_t(g * F + f)]);
          regrouped = true;
        }
      }
      // After a failed regrouping, later values must still be appended behind those already
      // written.
      if (!regrouped) meg->seek(end);
    }
    if (!FarField_SizesRecorded) FarField_File_Map[FarField_FileKey(FF_MEG)] = meg->pos();
  }
  gains->seek(back);
}
