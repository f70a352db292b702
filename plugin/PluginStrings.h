// The module's string loader and instance (declared for the object in
// object/ModuleServices.h), and how the entry routine records the instance.
#pragma once

#include "object/ModuleServices.h"
#include "sdk/SdkApi.h"

// Records the module instance that PluginInstance() answers.
void SetPluginInstance(HINSTANCE instance);
