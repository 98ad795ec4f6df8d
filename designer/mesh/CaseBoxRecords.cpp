#include "CaseBoxRecords.h"

// Placeholder until the box records are written: writes nothing.
bool writeBoxRecords(Data_Stream&, const CaseBoxRecordsInput&, QString*)
{
    return true;
}
