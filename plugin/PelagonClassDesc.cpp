/*
 * Gives the host a single descriptor object through which it reads the class's names and
 * identifiers and asks for new instances.
 */
#include "plugin/PelagonClassDesc.h"

#include <new>

#include "object/ModuleServices.h"
#include "object/Pelagon.h"

PELAGON_INIT_ORDER(PELAGON_INIT_DESCRIPTOR) PelagonClassDesc pelagonClassDesc;

PelagonClassDesc::~PelagonClassDesc() = default;
int PelagonClassDesc::IsPublic() { return 1; }

void* PelagonClassDesc::Create(BOOL) {
    Pelagon* object = new (std::nothrow) Pelagon();
    // The cast comes before the conversion to void*: the receiver gets no type information, and a
    // base part may lie at another address than the whole object.
    return object ? static_cast<ReferenceTarget*>(object) : nullptr;
}

const char* PelagonClassDesc::ClassName() { return LoadPluginString(IDS_CLASS_NAME); }
SClass_ID PelagonClassDesc::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
Class_ID PelagonClassDesc::ClassID() { return PELAGON_CLASS_ID; }
const char* PelagonClassDesc::Category() { return LoadPluginString(IDS_CATEGORY); }
const char* PelagonClassDesc::InternalName() { return "Pelagon"; }
HINSTANCE PelagonClassDesc::HInstance() { return PluginInstance(); }
