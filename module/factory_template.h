#pragma once

#include "framework/filter_setup_record.h"
#include "framework/inner_unknown.h"

// Builds one object of a class: returns the new object's inner IUnknown, or null. *result
// holds S_OK on entry; a failure stored there makes the caller destroy the returned object.
// The object must derive from AggregatableUnknown, whose virtual destructor frees it. Called by
// the class factory on whatever thread calls CreateInstance; it must not throw.
using CreateFunction = InnerUnknown* (*)(IUnknown* controllingObject, HRESULT* result);

// Called with TRUE when the module loads and FALSE when it unloads, on the loader's thread
// while it holds the loader lock: it must not load libraries, start threads or wait.
using InitHook = void (*)(BOOL loading, const CLSID* classId);

// One class that the module serves: what the class factory creates and what registration
// writes for it.
struct FactoryTemplate {
  const WCHAR* displayName;  // class key's default value
  const CLSID* classId;
  CreateFunction createFunction;
  InitHook initHook;                     // may be null
  const FilterSetupRecord* setupRecord;  // handed to the filter mapper; may be null
};

// The module's class table, read-only and searched in order.
extern const FactoryTemplate factoryTemplates[];
extern const int templateCount;
