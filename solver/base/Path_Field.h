// Result paths passed from process 0 to the other processes.
//
// A path travels in a fixed field of Comm_PathFieldBytes chars, terminator
// included and zero-padded: one broadcast of that many MPI_CHAR from rank 0.
// A path that does not fit (more than Comm_PathFieldBytes - 1 characters) is
// never cut: process 0 stops the job through the fatal path, naming it.
#pragma once

#include <mpi.h>

#include <string>

constexpr int Comm_PathFieldBytes = 1024;

// Process 0: stops the job when path does not fit the field; what names the
// file's kind in the message ("line monitor result file").
void Comm_CheckPathFits(const std::string& path, const char* what);
// Process 0: checks the path as above, then broadcasts it on comm.
void Comm_BcastPath(const std::string& path, const char* what, MPI_Comm comm);
// The other processes: the path process 0 broadcast on comm.
std::string Comm_RecvPath(MPI_Comm comm);
