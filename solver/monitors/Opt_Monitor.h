// Field-monitor records in a parameter configuration's record list: point
// monitors (132) and box monitors (138) are renewed by name on the
// workers; line (136), plane (137) and Poynting (139) records are read and
// passed over, so those monitors keep the main case's settings.  Process
// 0's own monitor lists are not changed by a configuration.
#pragma once

struct Record_Read;
struct Record_Receive;

// Process 0 (both list modes; nothing is sent while the list is walked
// parse-only).
void ReadOptField_at_Point_Connector(Record_Read& r);
void ReadOptField_on_Line_Connector(Record_Read& r);
void ReadOptField_on_Plane_Connector(Record_Read& r);
void ReadOptField_in_Box_Connector(Record_Read& r);
void ReadOptPoynting_Connector(Record_Read& r);

// Workers.
void ReadOptField_at_Point(Record_Receive& r);
void ReadOptField_on_Line(Record_Receive& r);
void ReadOptField_on_Plane(Record_Receive& r);
void ReadOptField_in_Box(Record_Receive& r);
void ReadOptPoynting(Record_Receive& r);

// Release of one renewed worker entry (its name and owned data go with it).
struct Field_at_Point_Node;
struct Field_in_Box_Freq_Node;
void FieldAtPointNode_Delete(Field_at_Point_Node* node);
void FieldInBoxRecord_Delete(Field_in_Box_Freq_Node* node);
