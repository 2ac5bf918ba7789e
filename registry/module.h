// Loading and unloading the module: registration of the writer classes with the engine.
//
// The shared library loads the module when it is loaded into a process and unloads it when it is
// unloaded, so a program that links it finds the formats in QRExportFilterLibrary at once. The two
// calls are also public, for hosts that manage the registration themselves.
#pragma once

namespace velto {

// Registers the writers in the fixed order: WK1, WQ1, XLS, BMP, JPEG, RTF, HTML, CSS2, PDF.
void ModuleLoad();
// Removes them in the same order, then destroys the options container if it was ever created.
void ModuleUnload();

}  // namespace velto
