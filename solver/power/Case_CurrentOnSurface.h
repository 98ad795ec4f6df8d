// Record 142 (current on the triangulated surface of an object): process
// 0's reader and the workers' receiver.
#pragma once

#include <cstdint>
#include <vector>

class Data_Stream;
struct SubdomainRow;

// Process 0: reads the record (with its own leading and trailing bytes),
// makes the output, writes its mesh files and broadcasts the record.
void ReadOutput_COF_Connector(Data_Stream& s);
// Workers: the record's surface points inside this subdomain become a
// CurrentOnSurface (one per record on every worker).
void ReadOutput_COF();

// The indices, in increasing order, of the P points (3 floats each, in the
// case's length unit) that lie in the subdomain row: inside its extent
// widened by a thousandth of its first and last cell, plus 1e-6.
std::vector<int32_t> CurrentOnSurface_SelectPoints(const float* points, int P, const SubdomainRow& row);
