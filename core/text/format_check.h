#pragma once
// Whether a format text from outside (an archive, a log) may be given to wsprintfA with
// one argument: it holds at most one conversion, and that one takes the argument kind
// `conversion` stands for ('s' a text, 'd' a number); "%%" is a plain percent sign.
// Anything else would make the formatter read arguments that are not there.
bool FormatTakesOne(const char* format, char conversion);
