// The class descriptor of the ocean object: how the host names, files and
// creates it.
#pragma once

#include "sdk/ClassDesc.h"

class PelagonClassDesc : public ClassDesc2 {
public:
    ~PelagonClassDesc() override;
    int IsPublic() override;
    // A new object (as a ReferenceTarget*), or null when memory runs out.
    void* Create(BOOL loading = FALSE) override;
    const char* ClassName() override;
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const char* Category() override;
    const char* InternalName() override;
    HINSTANCE HInstance() override;
};

// The module's one descriptor.
extern PelagonClassDesc pelagonClassDesc;
