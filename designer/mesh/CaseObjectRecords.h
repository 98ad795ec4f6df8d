#pragma once
// Helpers of the per-object records (sources, probes, field monitors,
// ports, surface meshes) that need no thread: the occupancy matrix of a
// footprint and the tracer of its boundary loop, the sampling blocks of the
// field outputs, a lumped port's current cells and the joining of surface
// meshes.

#include <cstdint>
#include <utility>
#include <vector>

class CaseStream;
class CFDTDOutputField;

// A rows x columns matrix of ints, one block addressed by row starts: 0 is
// empty, 2 marked, 1 marked and already visited by the loop tracer.
class IndexMatrix {
public:
    IndexMatrix() = default;
    IndexMatrix(int rows, int columns);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int* operator[](int row) { return m_cells.data() + static_cast<std::size_t>(row) * m_columns; }
    const int* operator[](int row) const
    {
        return m_cells.data() + static_cast<std::size_t>(row) * m_columns;
    }
    bool inside(int row, int column) const
    {
        return row >= 0 && row < m_rows && column >= 0 && column < m_columns;
    }

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<int> m_cells;
};

namespace CaseObjectRecords {

// One point of a boundary loop: row and column of the matrix.
using LoopPoint = std::pair<int, int>;

// Walks the border of the first marked region of the matrix (row order)
// and gives its border elements counter-clockwise (rows drawn along the
// first axis, columns along the second); empty when nothing is marked. The
// matrix is consumed: every visited element becomes 1.
std::vector<LoopPoint> traceBoundaryLoop(IndexMatrix& matrix);

// The direction code of a footprint: normal axis 0, 1, 2 gives 1/2, 3/4,
// 5/6; the odd code when the normal's sign (+1 or -1) and the flag agree
// (positive normal with the flag set, negative normal with it clear).
int directionCode(int normalAxis, int normalSign, bool flag);

// The time block of a field output: i32 from, to, step, i32 count, the
// list; and the frequency block: f32 from, to, step in hertz, i16 count, the
// list in hertz (factor of the output's frequency unit). False, writing
// nothing, when the unit lies outside the table.
void writeTimeBlock(const CFDTDOutputField& output, CaseStream& out);
bool writeFrequencyBlock(const CFDTDOutputField& output, CaseStream& out);

// The face word of a Poynting box: the selected faces, without the two
// faces of an axis on which the box is flat (lower and upper index equal).
uint32_t poyntingFaceMask(uint32_t faces, const int32_t box[6]);

// The cells around which the solver integrates a lumped port's current:
// the four cells around the midpoint of the edge from grid index s to e
// (padding included). code is the direction code of the edge's axis (1 x,
// 3 y, 5 z), position the plane index along it; the loop turns one way or
// the other by the edge's sense, the port's positive flag and whether it
// is excited.
struct LumpedPortCells {
    int code = 0;
    int position = 0;
    LoopPoint loop[4];
};
LumpedPortCells lumpedPortCells(const int s[3], const int e[3], bool positive, bool excited);

// One triangle mesh appended to the collected meshes of record 142:
// positions and normals appended, every triangle's count (the 3) kept and
// its vertex indices raised by the vertices collected before it.
struct SurfaceMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<int32_t> indices;
    int64_t vertexCount = 0;
};
void appendMesh(SurfaceMesh& collected, const std::vector<float>& positions, const std::vector<float>& normals,
                const std::vector<int32_t>& indices);

} // namespace CaseObjectRecords
