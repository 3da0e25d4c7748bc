#pragma once

// Processor time (user + system) this process has used so far, in seconds: on a busy machine it
// says more about the hashing than the wall clock does.
double process_cpu_seconds();
