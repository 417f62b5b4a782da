#pragma once

namespace paramconfig {

// Points in a write where the process may be stopped dead, for tests that
// stop a real process at each step of it: when the environment variable
// PARAMCONFIG_FAULT_POINT names the point, the process kills itself there
// (SIGKILL: no handler, no clean-up runs), as a power cut or `kill -9` would.
// Never set in use; a name that is no point stops nothing.
void FaultPoint(const char* name);

} // namespace paramconfig
