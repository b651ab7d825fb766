#pragma once

#include "data/DataSet.h"

#include <span>

namespace corvane {

// A field a product query defines before it is opened, so that its types, sizes and labels do
// not depend on the first row read.
struct TFieldDef
{
    const char *name;
    TFieldType type;
    int size = 0;
    bool required = false;
    const char *label = nullptr;
    const char *format = nullptr;
};

inline void DefineFields(TDataSet &dataSet, std::span<const TFieldDef> defs)
{
    for (const TFieldDef &def : defs) {
        TField &field = dataSet.AddField(QLatin1String(def.name), def.type, def.size);
        field.Required = def.required;
        if (def.label)
            field.DisplayLabel = QLatin1String(def.label);
        if (def.format)
            field.DisplayFormat = QLatin1String(def.format);
    }
}

} // namespace corvane
