// The field state in a worker's checkpoint: the six field arrays, the psi
// arrays of the convolutional PML faces (with their periodic-mode twins)
// and the conformal H buffers, each block the whole contiguous data of its
// array, row padding included, in native byte order and without a header.
// The reader takes every length from the worker's own state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Data_Stream;

// Value counts of the blocks in stream order, from the worker's state.
std::vector<std::size_t> Field_ResumeBlockCounts();
// Byte length of the whole field state.
std::size_t Field_ResumeBytes();

// Appends the blocks; false when a write failed or an array does not have
// the size its block needs.
bool Field_WriteResume(Data_Stream& out);
// Reads the blocks back in place; false, with the reason in *why, when the
// stream holds fewer bytes than the blocks need or a read failed (the
// arrays are then not trusted: the caller stops the resume).
bool Field_ReadResume(Data_Stream& in, std::string* why = nullptr);
