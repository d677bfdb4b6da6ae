// CPU time used by this process so far (user and system), for tests and measurements that check
// a wait does not spin.
#pragma once

namespace tarvel {

// Milliseconds, with the fraction the system keeps; 0 when the system cannot say.
double ProcessCpuMs();

}  // namespace tarvel
