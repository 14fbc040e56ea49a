/*
 * Returns SW_VERSION, a text fixed when this source is compiled.
 */
#include "builder/version.h"

const char* SetwrightVersion() { return SW_VERSION; }
