// The texts of the module's string table, the one place they are written.
// The resource script compiles its STRINGTABLE from these macros; builds without
// Windows resources answer LoadStringA from the same macros.
#pragma once

#include "object/ModuleServices.h"

#define PELAGON_TEXT_LIBDESCRIPTION "Vantrel Pelagon plugin"
#define PELAGON_TEXT_CATEGORY "Vantrel"
#define PELAGON_TEXT_CLASS_NAME "Pelagon"

// X-macro over the table: ENTRY(id, text).
#define PELAGON_STRING_TABLE(ENTRY)                        \
    ENTRY(IDS_LIBDESCRIPTION, PELAGON_TEXT_LIBDESCRIPTION) \
    ENTRY(IDS_CATEGORY, PELAGON_TEXT_CATEGORY)             \
    ENTRY(IDS_CLASS_NAME, PELAGON_TEXT_CLASS_NAME)
