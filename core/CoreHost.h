#pragma once
// What the engine core reaches in the libraries above it, in one interface
// the program fills in at start-up with one install (its composition root):
// where the current resource table and parameter manager are found (the
// current world's). A program without a world sets its own directly
// (SetResourceTable, SetParamManager), which comes first.

class CParamManager;
class CResourceTable;

struct CoreHost {
  CResourceTable* (*resourceTable)() = nullptr;
  CParamManager* (*paramManager)() = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallCoreHost(const CoreHost& host);
const CoreHost& GetCoreHost();

// Sets the parameter manager set directly and answers the one set before
// (not the host's): a caller that needs another manager for a while puts
// the old one back with it.
CParamManager* ExchangeParamManager(CParamManager* manager);
