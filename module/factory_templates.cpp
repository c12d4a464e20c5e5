/*
 * Supplies the one-entry class table that class lookup, init hooks and registration walk, bounded
 * by templateCount.
 */
#include "dv_source/dv_push_source_filter.h"
#include "module/factory_template.h"

const FactoryTemplate factoryTemplates[] = {
    {dvPushSourceDisplayName, &CLSID_DvPushSourceFilter, CreateDvPushSourceFilter, nullptr,
     &dvPushSourceSetupRecord},
};

const int templateCount = static_cast<int>(sizeof(factoryTemplates) / sizeof(factoryTemplates[0]));
