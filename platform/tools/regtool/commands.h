// regtool's commands, each given the options of its command line. They return the exit code
// and throw Failure for the errors that end the program.
#pragma once

#include "commandline.h"

namespace regtool {

int Query(const Options& o);
int Add(const Options& o);
int Delete(const Options& o);
int Export(const Options& o);
int Import(const Options& o);

}  // namespace regtool
