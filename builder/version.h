/*
 * Declares the accessor through which other code reads the version text.
 */
#pragma once
const char* SetwrightVersion();
