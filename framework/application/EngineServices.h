#pragma once
// Hands the parts of the libraries up to the framework to the layers below
// that call upward through interfaces: the resource loaders by type, the
// scene's drawing and names, the input manager's mouse and the world's string
// table for the parameter types. The world runs it when it is made (again
// does no harm).

void RegisterEngineServices();
