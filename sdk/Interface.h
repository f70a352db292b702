// The host's interface as plug-ins see it: the current time and the panels.
// The host application implements it.
#pragma once

#include "sdk/SdkApi.h"

class SDKAPI Interface {
public:
    virtual ~Interface();
    virtual TimeValue GetTime() = 0;
    virtual void SetTime(TimeValue t, BOOL redraw = TRUE) = 0;
};

// The interface handed to BeginEditParams/EndEditParams.
class SDKAPI IObjParam : public Interface {
public:
    ~IObjParam() override;
};
