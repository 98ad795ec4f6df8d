#include "Resume_Field.h"

#include <cstdio>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "boundaries/CPML_Setup.h"
#include "case/Case_Division.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"

namespace {

struct Block {
  const float* data;  // first value of the array's data block
  float* target;
  std::size_t count;  // values of the block
};

// The element count the allocator recorded for a data block.
std::size_t AllocatedCount(const float* data) {
  const auto* header = reinterpret_cast<const AlignedArray_Header*>(
      reinterpret_cast<const char*>(data) - sizeof(AlignedArray_Header));
  return std::size_t(header->count);
}

// The psi dimensions of face f for family 0 (E) or 1 (H), as the PML set-up
// allocates them: the face's axis holds P + 2 layers; the z+ rows start
// with the pad that keeps them in step with the field rows.
std::size_t PsiCount(int f, int family) {
  std::size_t dims[3] = {std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                         std::size_t(Local_Nz) + 1};
  const int axis = f / 2;
  dims[axis] = std::size_t(Face_PmlCells[f]) + 2;
  if (f == 5) dims[2] += std::size_t(Cpml_ZPlusPad(family));
  return dims[0] * dims[1] * AlignedArray_RowLength(dims[2]);
}

// Every block in stream order; false when an array is missing or smaller
// than its block.
bool Blocks(std::vector<Block>& out, std::string* why) {
  out.clear();
  const std::size_t fieldCount = (std::size_t(Local_Nx) + 1) * (std::size_t(Local_Ny) + 1) *
                                 AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
  float*** fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  for (float*** a : fields) {
    if (!a) {
      if (why) *why = "the field arrays are not allocated";
      return false;
    }
    out.push_back({a[0][0], a[0][0], fieldCount});
  }
  // The psi arrays come face by face, the four primaries (E, H, E, H in
  // allocation order) and then their twins.
  const std::vector<float***> psi = Cpml_ResumeArrays();
  std::size_t next = 0;
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceCpml) continue;
    const int sets = Case_PBCMode ? 2 : 1;
    for (int s = 0; s < sets; ++s)
      for (int slot = 0; slot < 4; ++slot) {
        if (next >= psi.size()) {
          if (why) *why = "a PML face has fewer psi arrays than its block list";
          return false;
        }
        float*** a = psi[next++];
        out.push_back({a[0][0], a[0][0], PsiCount(f, slot % 2)});
      }
  }
  if (next != psi.size()) {
    if (why) *why = "the PML holds psi arrays of faces that are not convolutional PML faces";
    return false;
  }
  if (Conformal_CellList.head) {
    std::size_t count[3] = {0, 0, 0};
    for (const Conformal_Cell* c = Conformal_CellList.head; c; c = c->next)
      if (c->normal >= 0 && c->normal <= 2) ++count[c->normal];
    float* buffers[3] = {Conformal_BufferX, Conformal_BufferY, Conformal_BufferZ};
    for (int a = 0; a < 3; ++a) {
      if (count[a] > 0 && !buffers[a]) {
        if (why) *why = "the conformal buffers are not allocated";
        return false;
      }
      out.push_back({buffers[a], buffers[a], count[a]});
    }
  }
  // The 3-D arrays must hold at least their blocks.
  for (std::size_t i = 0; i + (Conformal_CellList.head ? 3 : 0) < out.size(); ++i)
    if (AllocatedCount(out[i].data) < out[i].count) {
      if (why) *why = "an array is smaller than its block in the field state";
      return false;
    }
  return true;
}

}  // namespace

std::vector<std::size_t> Field_ResumeBlockCounts() {
  std::vector<Block> blocks;
  std::vector<std::size_t> counts;
  if (!Blocks(blocks, nullptr)) return counts;
  for (const Block& b : blocks) counts.push_back(b.count);
  return counts;
}

std::size_t Field_ResumeBytes() {
  std::size_t n = 0;
  for (std::size_t c : Field_ResumeBlockCounts()) n += c * sizeof(float);
  return n;
}

bool Field_WriteResume(Data_Stream& out) {
  std::vector<Block> blocks;
  if (!Blocks(blocks, nullptr)) return false;
  for (const Block& b : blocks)
    if (b.count > 0 && !out.writeRawBlock(b.data, b.count * sizeof(float))) return false;
  return out.ok();
}

bool Field_ReadResume(Data_Stream& in, std::string* why) {
  std::vector<Block> blocks;
  if (!Blocks(blocks, why)) return false;
  std::size_t bytes = 0;
  for (const Block& b : blocks) bytes += b.count * sizeof(float);
  if (!in.ok() || in.remaining() < int64_t(bytes)) {
    if (why) {
      char text[160];
      std::snprintf(text, sizeof text, "the field state needs %zu bytes, %lld are left", bytes,
                    static_cast<long long>(in.ok() ? in.remaining() : 0));
      *why = text;
    }
    return false;
  }
  for (const Block& b : blocks)
    if (b.count > 0 && !in.readRawBlock(b.target, b.count * sizeof(float))) {
      if (why) *why = "a read of the field state failed";
      return false;
    }
  return in.ok();
}
