// Transfer of monitor slices from the workers to process 0.
//
// A line, plane or aperture result is spread over the workers' subdomains:
// every worker sends its part (or only a header saying it holds nothing)
// once for every slice that process 0 gathers, in the same order.  Lines
// are half-open index ranges [start, end); planes are inclusive rectangles
// [a, b] x [c, d], row-major with the first axis outer.  All messages go to
// rank 0 on Mpi_ActiveComm with fixed tags.
//
// The time-domain box monitors, whose results are such slices, keep their
// routine set here; it does nothing yet.  The line monitors are in
// Field_on_Line.h, the plane monitors in Field_on_Plane_Time.h and
// Field_on_Plane_Freq.h.
#pragma once

class Data_Stream;

// ---- workers ----
// Tags 0, 1, 2 (start, end, has-data) and, with data and end > start, tag 3.
int Output_Send_Line(const float* values, int start, int end, int hasData);
// Tags 0 to 4 (a, b, c, d, has-data) and, with data, tag 5; then a barrier.
// A missing array is sent as has-data 0.
int Output_Send_Plane(float* const* values, int a, int b, int c, int d, int hasData);
// The plane header, then eight blocks in pairs with tags 5 to 12; a barrier.
int Output_Send_Aperture(float* const* const arrays[8], int a, int b, int c, int d, int hasData);

// ---- process 0 ----
// Writes one line record of end - start floats (raw, native order) at the
// file's current position: zeros, overwritten by every worker's segment in
// rank order; the position is left after the record.
int Output_Gather_Line(int start, int end, Data_Stream& stream);
// Writes one plane record of (a1 - a0 + 1) x (b1 - b0 + 1) floats at the
// file's current position, then enters the closing barrier.
int Output_Gather_Plane(int a0, int a1, int b0, int b1, Data_Stream& stream);
// One frequency block of an aperture file: the eight maps (magnitude and
// phase in degrees of four quantities) of (a1 - a0 + 1) x (b1 - b0 + 1)
// floats assembled from every worker's block (the first and last rows and
// columns of a block added as complex values to what the maps hold, its
// interior copied), written at the stream's position (nothing is written
// without a stream); then the closing barrier.  A block outside the face
// stops the job with a message naming the worker and the face.
int Output_Gather_Aperture(int a0, int a1, int b0, int b1, Data_Stream* stream, const char* face);

// ---- workers: time-domain box monitors ----
struct Field_in_Box_Time_Node;
extern Field_in_Box_Time_Node* Field_in_Box_Time_List;
void Field_in_Box_Time_Free();

// ---- process 0: time-domain box monitors ----
struct Field_in_Box_Time_Connector_Node;
extern Field_in_Box_Time_Connector_Node* Field_in_Box_Time_Connector_List;
void Field_in_Box_Time_Free_Connector();
