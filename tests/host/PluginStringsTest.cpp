/*
 * Checks that a string lookup by id answers null until a module instance is set, then gives the
 * text for known ids and null for others, and clears the shared instance again at the end.
 */
#include <gtest/gtest.h>

#include "object/ModuleServices.h"
#include "plugin/PluginStrings.h"

TEST(PluginStrings, NullBeforeTheInstanceIsKnownAndForMissingEntries) {
    SetPluginInstance(nullptr);
    EXPECT_EQ(LoadPluginString(IDS_CLASS_NAME), nullptr);
    int module = 0;
    SetPluginInstance(&module);
    const struct { int id; const char* text; } cases[] = {
        {IDS_LIBDESCRIPTION, "Vantrel Pelagon plugin"},
        {IDS_CATEGORY, "Vantrel"},
        {IDS_CLASS_NAME, "Pelagon"},
        {0, nullptr},
        {4, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = LoadPluginString(c.id);
        if (c.text) {
            EXPECT_STREQ(got, c.text) << c.id;
        } else {
            EXPECT_EQ(got, nullptr) << c.id;
        }
    }
    SetPluginInstance(nullptr);
}
