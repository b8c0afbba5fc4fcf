// The tail of the launcher's command line, which it hands on to the child.
#pragma once

#include "common/common.h"

// The command line less the program name (quoted or not) and the blanks after it.
ArgumentTail DeriveArgumentTail(const char* commandLine);
