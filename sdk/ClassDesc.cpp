/*
 * Default construction of ClassDesc2 leaves a log entry; that of ClassDesc alone leaves none.
 */
#include "sdk/ClassDesc.h"

#include "sdk/ConstructionLog.h"

ClassDesc::ClassDesc() = default;
ClassDesc::~ClassDesc() = default;

ClassDesc2::ClassDesc2() { RecordConstruction("ClassDesc2"); }
ClassDesc2::~ClassDesc2() = default;
