// Class descriptors: how the host names, files and creates a plug-in class.
#pragma once

#include "sdk/ClassId.h"
#include "sdk/Interface.h"
#include "sdk/MaxHeap.h"
#include "sdk/SdkApi.h"

// Callers reach these functions through the vtable, so adding or reordering virtual functions
// breaks binaries built against the earlier layout.
class SDKAPI ClassDesc : public MaxHeapOperators {
public:
    ClassDesc();
    virtual ~ClassDesc();
    virtual int IsPublic() = 0;
    // The void* carries no type, so both sides must agree on what it points to; PelagonClassDesc
    // returns a ReferenceTarget*.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual int BeginCreate(Interface*) { return 0; }
    virtual int EndCreate(Interface*) { return 0; }
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual BOOL OkToCreate(Interface*) { return TRUE; }
    virtual BOOL HasClassParams() { return FALSE; }
    virtual int NumActionTables() { return 0; }
    virtual BOOL IsManipulator() { return FALSE; }
    virtual BOOL NeedsToSave() { return FALSE; }
    // Null unless a derived descriptor overrides it, so a caller must test the answer before
    // reading it as text.
    virtual const char* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

class SDKAPI ClassDesc2 : public ClassDesc {
public:
    ClassDesc2();
    ~ClassDesc2() override;
    virtual int NumParamBlockDescs() { return 0; }
};
