// The global log writer. Until the log file lands it opens nothing and writes nothing.
#include "foundation/log_write.h"

LogWrite g_LogWrite;

int LogWrite::Write(const CWString&) { return 0; }

int LogWrite::WriteFormatted(const CWString&) { return 0; }
