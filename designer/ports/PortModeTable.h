#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "frame/CFDTDObject.h"

class QDomElement;

// The three kinds of port modes.
enum PortModeKind : int32_t { kModeTE = 0, kModeTM = 1, kModeTEM = 2 };

// One mode of one component table: the samples of the component over the
// cross-section, addressed [row][col] (row along the first in-plane axis),
// the mode's cut-off frequency (Hz) and, for an analytic mode, its indices.
struct PortModeEntry {
    std::vector<double> field; // rows x cols, row-major
    double cutoff = 0.0;
    int32_t m = -1;
    int32_t n = -1;
};

// One component table of a port: one entry per mode, in mode order, each
// with rows x cols samples.
class PortModeTable {
public:
    // The largest table read from a scene: its modes, and its samples over
    // all modes (1 GiB of values). A larger one is refused (readXml).
    static constexpr uint32_t kMaxModes = 65536;
    static constexpr uint64_t kMaxValues = uint64_t(1) << 27;

    std::vector<PortModeEntry> entries;
    uint32_t modeCount = 0;
    uint32_t rows = 0;
    uint32_t cols = 0;

    // modeCount entries, each with cut-off 0, m = n = -1 and rows x cols
    // samples of 0; the old entries are dropped.
    void allocate();
    // No entries, modeCount 0; rows and cols stay.
    void clear();

    double& at(std::size_t mode, uint32_t row, uint32_t col)
    {
        return entries[mode].field[static_cast<std::size_t>(row) * cols + col];
    }
    double at(std::size_t mode, uint32_t row, uint32_t col) const
    {
        return entries[mode].field[static_cast<std::size_t>(row) * cols + col];
    }

    // Reads the table from its element: "num", "rows", "cols" (absent or
    // negative: 0), then the k-th child node is entry k and, when it is a
    // "Mode", its "frequency" is the cut-off and its j-th child node the
    // sample at row j mod rows, column j div rows ("Field" children give
    // their "value"). Nodes beyond the table are ignored.
    void readXml(const QDomElement& element);
};

// A mode kind bound to its five tables; the first table is the kind's mode
// list. The tables belong to the port.
class TTEMode : public CFDTDObject {
public:
    // Slot order: TEE1, TEE2, TEH3, TEH1, TEH2.
    TTEMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5);
    PortModeTable* table(int slot) const { return slot >= 0 && slot < 5 ? m_tables[slot] : nullptr; }

private:
    PortModeTable* m_tables[5];
};

class TTMMode : public CFDTDObject {
public:
    // Slot order: TMH1, TMH2, TME3, TME1, TME2.
    TTMMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5);
    PortModeTable* table(int slot) const { return slot >= 0 && slot < 5 ? m_tables[slot] : nullptr; }

private:
    PortModeTable* m_tables[5];
};

class TTEMMode : public CFDTDObject {
public:
    // Slot order: TEME1, TEME2, TEMH1, TEMH2, TEMPHI.
    TTEMMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5);
    PortModeTable* table(int slot) const { return slot >= 0 && slot < 5 ? m_tables[slot] : nullptr; }

private:
    PortModeTable* m_tables[5];
};
