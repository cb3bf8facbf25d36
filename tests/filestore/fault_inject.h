/* What the files of the preloaded fault library share. */
#ifndef ZORVANE_FAULT_INJECT_H
#define ZORVANE_FAULT_INJECT_H

#include <stddef.h>

/* Tells, once, that the fault KIND WHAT (LENGTH bytes of it) acted. */
__attribute__((visibility("hidden"))) void ZorvaneFaultFired(const char *kind, const char *what, size_t length);
/* Whether times are to be whole seconds; counts as acting. */
__attribute__((visibility("hidden"))) int ZorvaneCoarseTimes(void);

#endif
