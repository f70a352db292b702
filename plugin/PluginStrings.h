// The module's string loader and its one shared buffer.
#pragma once

#include "sdk/SdkApi.h"

// The module instance recorded by the entry routine; null before it runs.
HINSTANCE PluginInstance();
void SetPluginInstance(HINSTANCE instance);

// Loads string-table entry id into the shared 256-character buffer and returns
// the buffer, or null when the module instance is not known yet or the entry is
// missing or empty. Every load overwrites the buffer: a text is valid until the
// next load.
char* LoadPluginString(int id);
